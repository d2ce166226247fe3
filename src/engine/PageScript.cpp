#include "engine/PageScript.h"

namespace kestrune::engine {

namespace {

// Reports are "<token>{json}". Fields: k kind (create, ready, load, nav),
// d document id, f frame path ("" for the top, "0.1" for the second frame of
// the first frame), top, o the reporting document's origin and ao the
// origins of the frames above it (nearest first), href, st document state; for nav: url (the exact
// text), web (a scheme the view may load), same (same document), and for a
// form that posts: post (its body, one character per byte) and type (its
// content type).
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
    // Read in this script's own world: the page cannot change what these
    // give here, nor read or imitate the reports (they carry the token).
    var origin = String(self.origin);
    var ancestors = [];
    try {
        var list = location.ancestorOrigins;
        for (var a = 0; list && a < list.length; ++a)
            ancestors.push(String(list[a]));
    } catch (e) {
    }
    // A frame that cannot say who is above it is nobody's.
    if (!isTop && !ancestors.length)
        ancestors.push('null');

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
        fields.o = origin;
        fields.ao = ancestors;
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

    // --- the body a form posts, as the engine would have sent it ---------
    // Text in the document's encoding, one character per byte.
    var utf8 = /^utf-?8$/i.test(String(document.characterSet || 'UTF-8'));
    var encoder = new TextEncoder();
    var probe = null, byteCache = {};
    function bytesOf(text) {
        text = String(text);
        if (utf8) {
            var b = encoder.encode(text), out = '';
            for (var i = 0; i < b.length; ++i)
                out += String.fromCharCode(b[i]);
            return out;
        }
        // Elsewhere the document's own URL parser encodes a query in the
        // document's encoding, characters it cannot carry included.
        var r = '';
        for (var ch of text) {
            if (ch.charCodeAt(0) < 0x80) {
                r += ch;
                continue;
            }
            if (!(ch in byteCache)) {
                probe = probe || document.createElement('a');
                probe.href = 'http://h/?' + ch;
                byteCache[ch] = probe.search.slice(1).replace(/%([0-9A-Fa-f]{2})/g, function (m, h) {
                    return String.fromCharCode(parseInt(h, 16));
                });
            }
            r += byteCache[ch];
        }
        return r;
    }
    function lines(text) {
        return String(text).replace(/\r\n|\r|\n/g, '\r\n');
    }
    function urlEncoded(text) {
        var b = bytesOf(lines(text)), out = '';
        for (var i = 0; i < b.length; ++i) {
            var c = b.charCodeAt(i);
            if (c === 0x20)
                out += '+';
            else if (/[*\-._0-9A-Za-z]/.test(b[i]))
                out += b[i];
            else
                out += '%' + (c < 16 ? '0' : '') + c.toString(16).toUpperCase();
        }
        return out;
    }
    function quoted(text) {
        return bytesOf(String(text).replace(/"/g, '%22').replace(/\r/g, '%0D').replace(/\n/g, '%0A'));
    }
    function formBody(data, enctype) {
        var entries = [];
        data.forEach(function (v, k) { entries.push([k, v]); });
        if (enctype === 'multipart/form-data') {
            var chars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789', boundary = '----KestruneFormBoundary';
            for (var i = 0; i < 16; ++i)
                boundary += chars[Math.floor(Math.random() * chars.length)];
            var body = '';
            entries.forEach(function (e) {
                body += '--' + boundary + '\r\nContent-Disposition: form-data; name="' + quoted(lines(e[0])) + '"';
                if (typeof e[1] === 'string') {
                    body += '\r\n\r\n' + bytesOf(lines(e[1])) + '\r\n';
                } else {
                    // A file's content cannot be read here without waiting: its
                    // part goes with its name and type only.
                    body += '; filename="' + quoted(e[1].name) + '"\r\nContent-Type: ' +
                        (e[1].type || 'application/octet-stream') + '\r\n\r\n\r\n';
                }
            });
            return {post: body + '--' + boundary + '--\r\n', type: 'multipart/form-data; boundary=' + boundary};
        }
        var value = function (v) { return typeof v === 'string' ? v : v.name; };
        if (enctype === 'text/plain') {
            var text = '';
            entries.forEach(function (e) { text += bytesOf(lines(e[0]) + '=' + lines(value(e[1]))) + '\r\n'; });
            return {post: text, type: 'text/plain'};
        }
        return {
            post: entries.map(function (e) { return urlEncoded(e[0]) + '=' + urlEncoded(value(e[1])); }).join('&'),
            type: 'application/x-www-form-urlencoded'
        };
    }
    function enctypeOf(form, submitter) {
        return submitter && submitter.hasAttribute('formenctype') ? submitter.formEnctype : form.enctype;
    }
    function methodOf(form, submitter) {
        return submitter && submitter.hasAttribute('formmethod') ? submitter.formMethod : form.method;
    }
    // The submission under way: its submit event, unless the page cancelled
    // it. form.submit() raises none; the form is then the one posting there.
    var lastSubmit = null;
    window.addEventListener('submit', function (e) {
        lastSubmit = {event: e, form: e.target, submitter: e.submitter};
    }, true);
    function postingForm(url, s) {
        if (s && !s.event.defaultPrevented && s.form.isConnected)
            return s;
        var posting = Array.prototype.filter.call(document.forms, function (f) { return f.method === 'post'; });
        var exact = posting.filter(function (f) { return f.getAttribute('action') === url || f.action === url; });
        if (exact.length)
            return {form: exact[0], submitter: null};
        return posting.length === 1 ? {form: posting[0], submitter: null} : null;
    }

    // The engine leaves the submit button's own entry out of the navigation's
    // form data; it belongs after the entries of the controls before it.
    function withSubmitter(data, s) {
        var entries = [];
        data.forEach(function (v, k) { entries.push([k, v]); });
        var sub = s && s.submitter;
        var has = function (e) { return e[0] === sub.name && e[1] === sub.value; };
        if (sub && sub.name && sub.type !== 'image' && !entries.some(has)) {
            var before = {};
            for (var i = 0; i < s.form.elements.length && s.form.elements[i] !== sub; ++i)
                before[s.form.elements[i].name] = true;
            var at = 0;
            while (at < entries.length && before[entries[at][0]] === true)
                ++at;
            entries.splice(at, 0, [sub.name, sub.value]);
        }
        return {forEach: function (f) { entries.forEach(function (e) { f(e[1], e[0]); }); }};
    }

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
            var fields = {url: url, web: web, same: same};
            // A submission ends in this navigation or in none.
            var submitted = lastSubmit;
            lastSubmit = null;
            if (e.formData) {
                var s = postingForm(url, submitted);
                var body = formBody(withSubmitter(e.formData, s), s ? enctypeOf(s.form, s.submitter) : '');
                fields.post = body.post;
                fields.type = body.type;
            }
            send('nav', fields);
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
        var handOff = function (e, w, url, body) {
            if (!url || !w || sameOrigin(w))
                return;
            // Without a user gesture the engine blocks the navigation anyway.
            if (!(navigator.userActivation && navigator.userActivation.hasBeenActive))
                return;
            e.preventDefault();
            var fields = {url: url, web: false, same: false, f: pathOf(w), top: w === window.top};
            if (body) {
                fields.post = body.post;
                fields.type = body.type;
            }
            send('nav', fields);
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
            if (methodOf(form, sub) === 'post') {
                var data = new FormData(form);
                if (sub && sub.name)
                    data.append(sub.name, sub.value);
                var body = formBody(data, enctypeOf(form, sub));
                handOff(e, targetWindow(attr('target', 'formtarget') || baseTarget()), url, body);
                return;
            }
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

// In the script built here a form's navigation passes through two listeners. The capturing submit
// listener stores the event, form and button in lastSubmit; the next navigate event that is not
// skipped takes and clears it, so an old submission cannot lend its form to a later navigation.
// When the event has form data, that form's encoding type shapes the body. Without a usable submit
// event, as with form.submit(), postingForm looks for a post form whose action matches the
// address, then for a sole post form; failing both, the body is URL-encoded.
QString PageScriptSource(const QString& token) {
    // The replacement below works on this decoded copy, so the shared template keeps its
    // placeholder for the next call. In the template, form text is turned into one character per
    // byte, which keeps each character code at 255 or below. In a UTF-8 document "é" first becomes
    // the two characters C3 and A9, which a URL-encoded form sends as %C3%A9; a space becomes +
    // and a lone line feed becomes %0D%0A, because lines() turns each line break into CR LF before
    // the bytes are taken.
    QString s = QString::fromUtf8(source);
    // The token lands unescaped inside a single-quoted JavaScript literal, so it must hold no
    // quote, backslash or line break; one of these could stop the whole script from parsing, and
    // then no report is sent. With the token abc the line reads var token = 'abc'; and a report
    // reaches the console as abc{"url":...,"k":"nav",...}. ParsePageReport expects only the part
    // from the brace on, so the receiver has to cut the token off first. Each occurrence of the
    // placeholder is replaced, so its text cannot be used for anything else in the template.
    s.replace(QLatin1String("@TOKEN@"), token);
    // Nothing in the result belongs to one document: the id, the frame path and the text encoding
    // are worked out when the script runs. One result can therefore serve many documents and
    // frames. For the second frame of the first frame, pathOf puts 1 in the list, then 0 before
    // it, giving "0.1".
    return s;
}

// Asks the page script's __kestruneState first and describes the document itself only where that
// function does not exist. The typeof test matters, since naming an undeclared variable directly
// would throw instead of reaching the fallback. The caller can tell the two answers apart by d, a
// string from the page script and null from the fallback, which ParseDocumentSnapshot reads as an
// empty doc. Run in another script world, this would not see the function and would answer without
// an id even though the page script ran.
QString DocumentSnapshotScript() {
    // The fallback repeats the page script's state() field by field, and both answers go through
    // documentFrom. A field renamed in one place has to be renamed in all three, because a missing
    // field raises no error and just reads as false or empty. For a document that is not an
    // HTMLDocument, html and body are false and compat is null, so hasCompatMode ends up false.
    // The string pieces are joined without line breaks: a // comment inside them would swallow the
    // rest of the script, and statements need their semicolons.
    return QStringLiteral(
        "(function () {"
        "  if (typeof __kestruneState === 'function') return __kestruneState();"
        "  var d = document, html = d instanceof HTMLDocument, b = html ? d.body : null;"
        "  return JSON.stringify({d: null, href: String(location.href), st: {html: html,"
        "    compat: html ? String(d.compatMode) : null, de: !!d.documentElement, body: !!b,"
        "    bodyStyle: !!(b && b.style), title: String(d.title || ''), rs: String(d.readyState)}});"
        "})()");
}

// Takes the id and the title from different places. The id comes out of __kestruneState, which
// returns JSON text and so has to be parsed first; the title is read straight from the document,
// so it is there even where the page script did not run. Both are read in one run of the script
// and so belong to the same document.
QString DocumentTitleScript() {
    // Where __kestruneState is absent, s is {d: null}, and a page titled News answers
    // {"d":null,"t":"News"}, which ParseDocumentTitle reads as an empty doc and the title News. A
    // document without a title gives "t":"", never null. The object always has both members, so
    // objectFrom does not refuse it as empty. As in the snapshot script, the pieces form a single
    // line, and the function's value is what the caller receives.
    return QStringLiteral(
        "(function () {"
        "  var s = typeof __kestruneState === 'function' ? JSON.parse(__kestruneState()) : {d: null};"
        "  return JSON.stringify({d: s.d, t: String(document.title || '')});"
        "})()");
}

} // namespace kestrune::engine
