/*
 * Locks down a layout's script engine by evaluating a JavaScript prelude once and calling it with
 * the global object and kScriptMaxLength. The prelude deletes the bulk globals and then replaces
 * each Array.prototype function, Array.from, Function.prototype.apply and the String and RegExp
 * methods that can grow text with a wrapper. Each wrapper first checks the size the call would
 * walk or produce, throws a RangeError above the maximum, and otherwise forwards through
 * Reflect.apply, which is saved before Reflect is deleted. Array join and concat are wrapped a
 * second time, so their own totals are checked on top of the plain length check. A replace with a
 * callback is bounded while it produces its parts; a replacement text containing $ is counted as
 * its length times the text length plus one, for each match.
 */
#include "reports/scriptlimits.h"

#include <QJSEngine>
#include <QJSValue>

#include "data/errors.h"

namespace klusvel::rpt {

namespace {

/// Runs once per report, before any script of the layout; `max` is kScriptMaxLength.
constexpr char16_t kPrelude[] = uR"js((function (global, max) {
    'use strict';
    var invoke = Reflect.apply;
    var tooBig = function () { throw new RangeError('te groot voor een rapport'); };
    var lengthOf = function (o) { return o === null || o === undefined ? 0 : Number(Object(o).length) || 0; };
    ['JSON', 'Reflect', 'Proxy', 'Promise', 'eval', 'escape', 'unescape', 'URL', 'URLSearchParams', 'ArrayBuffer',
     'SharedArrayBuffer', 'DataView', 'Atomics', 'Map', 'Set', 'WeakMap', 'WeakSet', 'Int8Array', 'Uint8Array',
     'Uint8ClampedArray', 'Int16Array', 'Uint16Array', 'Int32Array', 'Uint32Array', 'Float32Array',
     'Float64Array'].forEach(function (name) { delete global[name]; });
    delete String.raw;
    var wrap = function (owner, name, check) {
        var original = owner[name];
        Object.defineProperty(owner, name, {
            value: function () { check(this, arguments); return invoke(original, this, arguments); },
            writable: true, configurable: true });
    };
    Object.getOwnPropertyNames(Array.prototype).forEach(function (name) {
        if (name !== 'constructor' && typeof Array.prototype[name] === 'function')
            wrap(Array.prototype, name, function (self) { if (lengthOf(self) > max) tooBig(); });
    });
    wrap(Array.prototype, 'join', function (self, args) {
        var n = lengthOf(self);
        var total = (args[0] === undefined ? 1 : String(args[0]).length) * Math.max(0, n - 1);
        for (var i = 0; i < n && total <= max; ++i)
            if (self[i] !== undefined && self[i] !== null)
                total += String(self[i]).length;
        if (total > max) tooBig();
    });
    wrap(Array.prototype, 'concat', function (self, args) {
        var total = lengthOf(self);
        for (var i = 0; i < args.length; ++i) total += Array.isArray(args[i]) ? args[i].length : 1;
        if (total > max) tooBig();
    });
    wrap(Array, 'from', function (self, args) { if (lengthOf(args[0]) > max) tooBig(); });
    wrap(Function.prototype, 'apply', function (self, args) { if (lengthOf(args[1]) > max) tooBig(); });
    wrap(String.prototype, 'repeat', function (self, args) {
        if (String(self).length * Number(args[0]) > max) tooBig();
    });
    ['padStart', 'padEnd'].forEach(function (name) {
        wrap(String.prototype, name, function (self, args) { if (Number(args[0]) > max) tooBig(); });
    });
    wrap(String.prototype, 'concat', function (self, args) {
        var total = String(self).length;
        for (var i = 0; i < args.length && total <= max; ++i) total += String(args[i]).length;
        if (total > max) tooBig();
    });
    // A replacement text may repeat the match ($&), a replacement function return any text.
    var boundReplace = function (text, everywhere, replacement, args) {
        if (typeof replacement === 'function') {
            var total = text.length;
            args[1] = function () {
                var part = String(invoke(replacement, this, arguments));
                total += part.length;
                if (total > max) tooBig();
                return part;
            };
            return;
        }
        var r = String(replacement);
        var matches = everywhere ? text.length + 1 : 1;
        var each = r.indexOf('$') < 0 ? r.length : r.length * (text.length + 1);
        if (text.length + matches * each > max) tooBig();
    };
    wrap(String.prototype, 'replace', function (self, args) {
        boundReplace(String(self), args[0] instanceof RegExp && args[0].global, args[1], args);
    });
    wrap(RegExp.prototype, Symbol.replace, function (self, args) {
        boundReplace(String(args[0]), self.global, args[1], args);
    });
}))js";

} // namespace

// Changes the engine's global object and built-in prototypes for every later script in it. A
// second call on the same engine fails, because the prelude reads Reflect.apply, which the first
// call deleted, and then throws Error.
void limitBuiltIns(QJSEngine &engine)
{
    // Evaluation only yields the function expression and changes nothing yet; a syntax error comes
    // back as an error value, not as an exception.
    const QJSValue prelude = engine.evaluate(QString::fromUtf16(kPrelude));
    // A result that cannot be called is passed on unchanged so the check below reports it; an
    // exception thrown inside the prelude comes back from call() as an error value.
    const QJSValue done = prelude.isCallable() ? prelude.call({engine.globalObject(), kScriptMaxLength}) : prelude;
    // The engine's own message goes into the text of the Error that is thrown.
    if (done.isError())
        throw Error(
            QStringLiteral("De scriptomgeving van het rapport kan niet worden ingericht: %1").arg(done.toString()));
}

} // namespace klusvel::rpt
