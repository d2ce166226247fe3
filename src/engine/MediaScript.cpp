#include "engine/MediaScript.h"

namespace kestrune::engine {

namespace {

// Only Ogg Vorbis is taken away: a type naming the Ogg container with Vorbis
// among its codecs, or the Ogg container with no codecs at all (most .ogg
// files are Vorbis, and the page cannot know which it has). The engine's own
// answer stands for every other type, Ogg Opus and Ogg FLAC included.
// canPlayType answers "", decodingInfo for a file says unsupported;
// MediaSource.isTypeSupported already refuses every Ogg type. The wrappers
// keep the names, lengths and property attributes of the engine's own.
const char* const source = R"JS(
(function () {
    'use strict';
    var oggTypes = /^\s*(audio|video|application)\/ogg\s*(;|$)/i;
    var codecsParameter = /;\s*codecs\s*=\s*(?:"([^"]*)"|([^;]*))/i;
    function oggVorbis(type) {
        type = String(type);
        if (!oggTypes.test(type))
            return false;
        var codecs = codecsParameter.exec(type);
        if (!codecs)
            return true;
        return String(codecs[1] !== undefined ? codecs[1] : codecs[2]).split(',').some(function (c) {
            return c.trim().toLowerCase() === 'vorbis';
        });
    }
    function wrap(owner, name, make) {
        var d = owner && Object.getOwnPropertyDescriptor(owner, name);
        if (!d || typeof d.value !== 'function')
            return;
        var f = make(d.value);
        Object.defineProperty(f, 'name', {value: d.value.name});
        Object.defineProperty(f, 'length', {value: d.value.length});
        d.value = f;
        Object.defineProperty(owner, name, d);
    }
    if (typeof HTMLMediaElement !== 'undefined') {
        wrap(HTMLMediaElement.prototype, 'canPlayType', function (original) {
            return ({canPlayType(type) {
                var answer = original.apply(this, arguments);
                return answer && oggVorbis(type) ? '' : answer;
            }}).canPlayType;
        });
    }
    if (typeof MediaCapabilities !== 'undefined') {
        wrap(MediaCapabilities.prototype, 'decodingInfo', function (original) {
            return ({decodingInfo(configuration) {
                var answer = original.apply(this, arguments);
                var audio = configuration && configuration.audio;
                if (!configuration || configuration.type !== 'file' || !audio || !oggVorbis(audio.contentType))
                    return answer;
                return answer.then(function (info) {
                    return {supported: false, smooth: false, powerEfficient: false,
                            keySystemAccess: info ? info.keySystemAccess || null : null};
                });
            }}).decodingInfo;
        });
    }
})();
)JS";

} // namespace

QString MediaScriptSource() {
    return QString::fromUtf8(source);
}

} // namespace kestrune::engine
