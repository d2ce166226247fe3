#include "engine/PageScript.h"

namespace kestrune::engine {

namespace {

// Reports are "<token>{json}". Fields: k kind (create, ready, load, nav),
// d document id, f frame path ("" for the top, "0.1" for the second frame of
// the first frame), top, href, st document state; for nav: url (the exact
// text), web (a scheme the view may load), same (same document).
const char* const source = R"JS(
(function () {
    'use strict';
    var token = '@TOKEN@';
    var log = console.log.bind(console);
    var stringify = JSON.stringify;
    // Schemes the view may load; javascript: runs in the page and is left alone.
    var webScheme = /^(https?|about|blob|data):/i;
    var leaveAlone = /^javascript:/i;
    var schemePart = /^[a-zA-Z][a-zA-Z0-9+.\-]*:/;
    var docId = Math.random().toString(36).slice(2) + Date.now().toString(36);
    var isTop = window === window.top;

    function pathOf(w) {
        var parts = [];
        try {
            while (w !== w.parent) {
                var p = w.parent, n = p.length, i = 0;
                while (i < n && p[i] !== w)
                    ++i;
                parts.unshift(i);
                w = p;
            }
        } catch (e) {
        }
        return parts.join('.');
    }
    var path = pathOf(window);

    function state() {
        var d = document, html = d instanceof HTMLDocument, b = html ? d.body : null;
        return {
            html: html,
            compat: html ? String(d.compatMode) : null,
            de: !!d.documentElement,
            body: !!b,
            bodyStyle: !!(b && b.style),
            title: String(d.title || ''),
            rs: String(d.readyState)
        };
    }

    function send(kind, fields) {
        fields.k = kind;
        fields.d = docId;
        if (!('f' in fields)) {
            fields.f = path;
            fields.top = isTop;
        }
        log(token + stringify(fields));
    }

    try {
        Object.defineProperty(window, '__kestruneState', {
            configurable: true,
            value: function () { return stringify({d: docId, href: String(location.href), st: state()}); }
        });
    } catch (e) {
    }

    var hasEntry = false;
    try {
        hasEntry = !!(window.navigation && navigation.currentEntry);
    } catch (e) {
    }
    send('create', {href: String(location.href), entry: hasEntry, st: state()});

    document.addEventListener('DOMContentLoaded', function () {
        send('ready', {href: String(location.href), st: state()});
    });
    window.addEventListener('load', function (e) {
        if (e.target === document)
            send('load', {href: String(location.href), st: state()});
    });

    // Every navigation of this window, with the text the page asked for. One
    // the view may not load is cancelled here, where its text still exists.
    if (window.navigation) {
        navigation.addEventListener('navigate', function (e) {
            var url = String(e.destination.url);
            if (leaveAlone.test(url))
                return;
            var same = !!e.destination.sameDocument;
            if (same && !e.hashChange)
                return; // history.pushState and the like load nothing
            var web = webScheme.test(url);
            if (!web && e.cancelable)
                e.preventDefault();
            send('nav', {url: url, web: web, same: same});
        });
    }

    // A frame that sends another origin's top or parent window somewhere does
    // not raise that window's navigate event: the click or submit is seen here.
    if (!isTop) {
        var sameOrigin = function (w) {
            try {
                return !!w.location.href;
            } catch (e) {
                return false;
            }
        };
        var targetWindow = function (name) {
            name = String(name || '').trim().toLowerCase();
            if (name === '_top')
                return window.top;
            if (name === '_parent')
                return window.parent;
            return null;
        };
        var baseTarget = function () {
            var b = document.querySelector('base[target]');
            return b ? b.getAttribute('target') : '';
        };
        // The address as the page wrote it, when it is one the view may not
        // load (others reach the engine as valid requests).
        var foreign = function (text) {
            text = String(text || '').replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, '');
            var m = schemePart.exec(text);
            if (!m || webScheme.test(text) || leaveAlone.test(text))
                return null;
            return m[0].toLowerCase() + text.slice(m[0].length);
        };
        var handOff = function (e, w, url) {
            if (!url || !w || sameOrigin(w))
                return;
            // Without a user gesture the engine blocks the navigation anyway.
            if (!(navigator.userActivation && navigator.userActivation.hasBeenActive))
                return;
            e.preventDefault();
            send('nav', {url: url, web: false, same: false, f: pathOf(w), top: w === window.top});
        };
        window.addEventListener('click', function (e) {
            if (!e.isTrusted || e.defaultPrevented || e.button !== 0 || e.ctrlKey || e.shiftKey || e.metaKey || e.altKey)
                return;
            var a = e.target && e.target.closest ? e.target.closest('a[href], area[href]') : null;
            if (a)
                handOff(e, targetWindow(a.getAttribute('target') || baseTarget()), foreign(a.getAttribute('href')));
        }, true);
        window.addEventListener('submit', function (e) {
            if (e.defaultPrevented)
                return;
            var form = e.target, sub = e.submitter;
            var attr = function (name, override) {
                return sub && sub.hasAttribute(override) ? sub.getAttribute(override) : form.getAttribute(name);
            };
            var url = foreign(attr('action', 'formaction'));
            if (!url)
                return;
            if (String(attr('method', 'formmethod') || 'get').toLowerCase() === 'get') {
                var fragment = '', hash = url.indexOf('#');
                if (hash >= 0) {
                    fragment = url.slice(hash);
                    url = url.slice(0, hash);
                }
                var query = url.indexOf('?');
                if (query >= 0)
                    url = url.slice(0, query);
                var data = new FormData(form);
                if (sub && sub.name)
                    data.append(sub.name, sub.value);
                var pairs = [];
                data.forEach(function (v, k) { pairs.push([k, typeof v === 'string' ? v : (v.name || '')]); });
                url += '?' + new URLSearchParams(pairs).toString() + fragment;
            }
            handOff(e, targetWindow(attr('target', 'formtarget') || baseTarget()), url);
        }, true);
    }
})();
)JS";

} // namespace

QString PageScriptSource(const QString& token) {
    QString s = QString::fromUtf8(source);
    s.replace(QLatin1String("@TOKEN@"), token);
    return s;
}

QString DocumentSnapshotScript() {
    return QStringLiteral(
        "(function () {"
        "  if (typeof __kestruneState === 'function') return __kestruneState();"
        "  var d = document, html = d instanceof HTMLDocument, b = html ? d.body : null;"
        "  return JSON.stringify({d: null, href: String(location.href), st: {html: html,"
        "    compat: html ? String(d.compatMode) : null, de: !!d.documentElement, body: !!b,"
        "    bodyStyle: !!(b && b.style), title: String(d.title || ''), rs: String(d.readyState)}});"
        "})()");
}

QString DocumentTitleScript() {
    return QStringLiteral(
        "(function () {"
        "  var s = typeof __kestruneState === 'function' ? JSON.parse(__kestruneState()) : {d: null};"
        "  return JSON.stringify({d: s.d, t: String(document.title || '')});"
        "})()");
}

} // namespace kestrune::engine
