/*
 * Builds JavaScript text with which an agent reads a web page and acts on its elements; nothing
 * here runs it. The installed script keeps its state in window.__mirovanti: a version number, a
 * map from refs such as "e3" to elements, and an overlay with ring, cursor and label. A snapshot
 * comes first, since it installs the script, raises the version and fills the map in which
 * pointing, acting and describing look refs up. A newly loaded document has none of this, so the
 * other calls test for the object and give a plain fallback.
 */
#include "core/Agent/BrowserPageSnapshot.h"

#include "core/Foundation/Json.h"

namespace mirovanti::BrowserPageSnapshot {

namespace {

// Styles are set one by one as important so page styles can't override them,
// and the arrow is built element by element since Trusted Types pages refuse
// inserted markup.
const char* const pageScript = R"JS((function () {
var M = window.__mirovanti;
if (!M) { M = window.__mirovanti = { version: 0, map: new Map() }; }
var SEL = 'a[href],button,input:not([type=hidden]),select,textarea,summary,[contenteditable=""],[contenteditable="true"],'
  + '[role=button],[role=link],[role=checkbox],[role=radio],[role=tab],[role=menuitem],[role=combobox],[role=textbox],'
  + '[role=switch],[role=option],[role=searchbox],[onclick]';
var WORDS = { click: 'Click', fill: 'Type', select: 'Select', hover: 'Hover', submit: 'Submit' };
function cut(s, n) { var a = Array.from(s); return a.length > n ? a.slice(0, n).join('') : s; }
function clean(t) { return cut(String(t == null ? '' : t).replace(/\s+/g, ' ').trim(), 120); }
function css(el, props) { for (var k in props) el.style.setProperty(k, props[k], 'important'); }
function inputType(el) { return (el.getAttribute('type') || 'text').toLowerCase(); }
function roleOf(el) {
  var r = el.getAttribute('role'); if (r) return r;
  var t = el.tagName.toLowerCase();
  if (t === 'a') return el.hasAttribute('href') ? 'link' : 'generic';
  if (t === 'button' || t === 'summary') return 'button';
  if (t === 'select') return 'combobox';
  if (t === 'textarea') return 'textbox';
  if (t === 'input') {
    var ty = inputType(el);
    if (ty === 'checkbox' || ty === 'radio') return ty;
    if (ty === 'submit' || ty === 'button' || ty === 'reset') return 'button';
    if (ty === 'range') return 'slider';
    if (ty === 'file') return 'file';
    return 'textbox';
  }
  if (/^h[1-6]$/.test(t)) return 'heading';
  if (t === 'nav') return 'navigation';
  if (t === 'main' || t === 'form') return t;
  if (el.isContentEditable) return 'textbox';
  return 'generic';
}
function nameOf(el) {
  var v, ids = el.getAttribute('aria-labelledby');
  if (ids) {
    v = clean(ids.split(/\s+/).map(function (id) { var n = id && document.getElementById(id); return n ? n.textContent : ''; })
      .filter(Boolean).join(' '));
    if (v) return v;
  }
  v = clean(el.getAttribute('aria-label')); if (v) return v;
  if (el.id) {
    try { var l = document.querySelector('label[for="' + CSS.escape(el.id) + '"]'); if (l) { v = clean(l.textContent); if (v) return v; } }
    catch (e) {}
  }
  var p = el.parentElement && el.parentElement.closest('label');
  if (p) { v = clean(p.textContent); if (v) return v; }
  var attrs = ['placeholder', 'alt', 'title', 'name'];
  for (var i = 0; i < attrs.length; i++) if (el.hasAttribute(attrs[i])) { v = clean(el.getAttribute(attrs[i])); if (v) return v; }
  if (el.tagName === 'INPUT') return inputType(el) === 'password' ? 'password' : clean(el.value);
  v = clean(el.innerText || el.textContent); if (v) return v;
  var icon = el.querySelector('img[alt],img[title],svg[aria-label],svg title');
  if (icon) {
    v = clean(icon.getAttribute('alt') || icon.getAttribute('title') || icon.getAttribute('aria-label') || icon.textContent);
    if (v) return v;
  }
  if (el.tagName === 'A' && el.getAttribute('href')) {
    try {
      var seg = new URL(el.href).pathname.replace(/\/$/, '').split('/').filter(Boolean).pop();
      if (seg) { v = clean(decodeURIComponent(seg)); if (v) return v; }
    } catch (e) {}
  }
  return '';
}
function visible(el) {
  if (el.getAttribute('aria-hidden') === 'true') return false;
  var r = el.getBoundingClientRect(); if (r.width < 2 || r.height < 2) return false;
  var s = getComputedStyle(el);
  return !(s.visibility === 'hidden' || s.display === 'none' || parseFloat(s.opacity) <= 0.05);
}
function hrefOf(el) { return typeof el.href === 'string' ? el.href : ''; }
function centre(el) { try { el.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' }); } catch (e) {} }
M.snapshot = function (limit) {
  M.version += 1; M.map = new Map();
  var lines = [], n = 0;
  document.querySelectorAll('h1,h2,h3').forEach(function (h) {
    if (!visible(h)) return; var nm = nameOf(h); if (nm) lines.push(h.tagName.toLowerCase() + ' "' + nm + '"');
  });
  var els = document.querySelectorAll(SEL);
  for (var i = 0; i < els.length && lines.length < limit; i++) {
    var el = els[i]; if (!visible(el)) continue;
    var role = roleOf(el); if (role === 'generic') continue;
    var ref = 'e' + (++n); M.map.set(ref, el);
    var line = ref + ' ' + role + ' "' + nameOf(el) + '"';
    if (el.disabled === true) line += ' [disabled]';
    if (el.checked === true) line += ' [checked]';
    var ex = el.getAttribute('aria-expanded'); if (ex) line += ' [expanded=' + ex + ']';
    if (el.tagName === 'INPUT' && inputType(el) === 'password') line += ' [password]';
    else if (role === 'textbox' && el.value) line += ' [value="' + clean(el.value) + '"]';
    var h = hrefOf(el);
    if (role === 'link' && h) line += ' → ' + (Array.from(h).length > 70 ? cut(h, 70) + '…' : h);
    lines.push(line);
  }
  return JSON.stringify({ version: M.version, url: location.href, title: document.title, count: n, tree: lines.join('\n') });
};
M.act = function (action, ref, value, version) {
  if (version != null && version !== 0 && version !== M.version)
    return 'stale: the page changed since that snapshot — run `browser snapshot` again';
  var el = M.map.get(ref);
  if (!el) return 'unknown ref ' + ref + ' — run `browser snapshot` again';
  if (!el.isConnected) return 'ref ' + ref + ' is no longer on the page — re-snapshot';
  centre(el);
  var label = nameOf(el) || el.tagName.toLowerCase();
  if (M.pulse) M.pulse();
  switch (action) {
  case 'click': el.click(); return 'clicked ' + ref + ' "' + label + '"';
  case 'fill':
    el.focus();
    if (el instanceof HTMLTextAreaElement) Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set.call(el, value);
    else if (el instanceof HTMLInputElement) Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(el, value);
    else if (el.isContentEditable) el.textContent = value;
    else el.value = value;
    el.dispatchEvent(new Event('input', { bubbles: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return 'filled ' + ref + ' "' + label + '"';
  case 'select':
    el.value = value; el.dispatchEvent(new Event('change', { bubbles: true }));
    return 'selected "' + value + '" in ' + ref;
  case 'hover': el.dispatchEvent(new MouseEvent('mouseover', { bubbles: true })); return 'hovered ' + ref + ' "' + label + '"';
  case 'submit':
    if (el.form) el.form.submit(); else if (typeof el.submit === 'function') el.submit(); else el.click();
    return 'submitted ' + ref;
  }
  return 'unknown action ' + action;
};
M.ui = function () {
  if (M.layer && M.layer.isConnected) return M.layer;
  var NS = 'http://www.w3.org/2000/svg';
  var layer = document.createElement('div');
  layer.setAttribute('data-mirovanti-agent', 'cursor');
  css(layer, { position: 'fixed', left: '0', top: '0', width: '100%', height: '100%', 'pointer-events': 'none',
    'z-index': '2147483647', margin: '0', padding: '0', border: '0', opacity: '0', transition: 'opacity 180ms ease' });
  var ring = document.createElement('div');
  css(ring, { position: 'fixed', left: '0', top: '0', width: '0', height: '0', 'box-sizing': 'border-box',
    border: '2px solid rgba(255,149,0,0.95)', 'border-radius': '6px', background: 'rgba(255,149,0,0.12)',
    transition: 'all 380ms cubic-bezier(0.22,0.61,0.36,1)' });
  var cursor = document.createElement('div');
  css(cursor, { position: 'fixed', left: '0', top: '0', display: 'flex', 'flex-direction': 'row', 'align-items': 'flex-start',
    gap: '4px', transform: 'translate(-100px,-100px)', transition: 'transform 380ms cubic-bezier(0.22,0.61,0.36,1)' });
  var svg = document.createElementNS(NS, 'svg');
  svg.setAttribute('viewBox', '0 0 16 24'); svg.setAttribute('width', '17'); svg.setAttribute('height', '25');
  css(svg, { filter: 'drop-shadow(0 2px 4px rgba(0,0,0,0.45))', flex: '0 0 auto' });
  var path = document.createElementNS(NS, 'path');
  path.setAttribute('d', 'M1,1 L1,19 L5.6,14.6 L8.8,21.4 L11.9,19.9 L8.7,13.4 L14.6,13.4 Z');
  path.setAttribute('fill', '#FF9500'); path.setAttribute('stroke', '#FFFFFF');
  path.setAttribute('stroke-width', '1.4'); path.setAttribute('stroke-linejoin', 'round');
  svg.appendChild(path);
  var label = document.createElement('div');
  css(label, { 'margin-top': '13px', padding: '3px 7px', 'border-radius': '5px', background: 'rgba(28,28,30,0.94)',
    color: '#FFFFFF', font: '600 11px/1.3 -apple-system, system-ui, sans-serif', 'white-space': 'nowrap',
    'max-width': '260px', overflow: 'hidden', 'text-overflow': 'ellipsis', 'box-shadow': '0 2px 8px rgba(0,0,0,0.35)' });
  cursor.appendChild(svg); cursor.appendChild(label);
  layer.appendChild(ring); layer.appendChild(cursor);
  (document.body || document.documentElement).appendChild(layer);
  M.layer = layer; M.ring = ring; M.cursor = cursor; M.label = label;
  return layer;
};
M.point = function (ref, action, value) {
  var el = M.map.get(ref);
  if (!el || !el.isConnected) return 'no target';
  try {
    M.ui(); centre(el);
    var r = el.getBoundingClientRect(), v = clean(value), nm = nameOf(el);
    var caption = WORDS[action] || action;
    if (action === 'fill' && v) caption += ' “' + cut(v, 40) + '”';
    else if (nm) caption += ' · ' + cut(nm, 40);
    M.label.textContent = caption;
    css(M.ring, { left: (r.left - 3) + 'px', top: (r.top - 3) + 'px', width: (r.width + 6) + 'px', height: (r.height + 6) + 'px' });
    css(M.cursor, { transform: 'translate(' + (r.left + r.width / 2) + 'px,' + (r.top + r.height / 2) + 'px)' });
    css(M.layer, { opacity: '1' });
    clearTimeout(M.fade);
    M.fade = setTimeout(function () { M.hide(); }, 2600);
    return 'pointing';
  } catch (e) { return 'cursor unavailable'; }
};
M.pulse = function () {
  try {
    if (M.ring) M.ring.animate([{ transform: 'scale(1)' }, { transform: 'scale(1.12)', opacity: 0.55 }, { transform: 'scale(1)' }],
      { duration: 320, easing: 'ease-out' });
    if (M.cursor) {
      var t = M.cursor.style.transform;
      M.cursor.animate([{ transform: t + ' scale(1)' }, { transform: t + ' scale(0.82)' }, { transform: t + ' scale(1)' }],
        { duration: 220, easing: 'ease-out' });
    }
  } catch (e) {}
};
M.hide = function () { if (M.layer) css(M.layer, { opacity: '0' }); return 'hidden'; };
M.describe = function (ref) {
  var el = M.map.get(ref);
  if (!el) return JSON.stringify({ error: 'unknown ref' });
  return JSON.stringify({ role: roleOf(el), name: nameOf(el), href: hrefOf(el), tag: el.tagName.toLowerCase() });
};
return 'installed';
})())JS";

// M.point must run first, because it creates the overlay and overwrites the label. Its 2600 ms
// fade timer is then cancelled so the overlay stays up, and the label gets new text and an orange
// pill shape. An empty result says that the ref or the script isn't there.
const char* const waitingScript = R"JS((function (ref, label) {
var M = window.__mirovanti;
if (!M || !M.map || !M.map.get(ref) || !M.point) return '';
M.point(ref, 'hover', '');
clearTimeout(M.fade); M.fade = null;
if (M.label) {
  M.label.textContent = label + ' · waiting for you';
  M.label.style.setProperty('background', '#FF9500', 'important');
  M.label.style.setProperty('border-radius', '999px', 'important');
}
if (M.ring) M.ring.style.setProperty('border', '2px solid #FF9500', 'important');
return 'waiting';
}))JS";

// Cancels the fade timer like the waiting script, but leaves the colours alone. Only a "pointing"
// result guarantees that M.label exists, so the text is set after that test. Label "Agent" and
// text "Save here" read "Agent · Save here"; without text it is "Agent" alone.
const char* const highlightScript = R"JS((function (ref, label, text) {
var M = window.__mirovanti;
if (!M || !M.map || !M.point) return 'no target';
var el = M.map.get(ref);
if (!el || !el.isConnected || M.point(ref, 'hover', '') !== 'pointing') return 'no target';
clearTimeout(M.fade); M.fade = null;
M.label.textContent = text ? label + ' · ' + text : label;
M.highlighted = ref;
return 'highlighted';
}))JS";

// Turns a script holding one parenthesised function into a call of it: the arguments {"e3",
// "Agent"} add ("e3","Agent") at its end. The script must therefore end in the function itself,
// with no call or semicolon after it.
QString call(const char* function, const QStringList& arguments)
{
    QStringList quoted;
    for (const QString& argument : arguments)
        quoted << literal(argument);
    // Joined by hand instead of with arg(), so a percent sign in the script or an argument stays
    // as it is.
    return QString::fromUtf8(function) + QLatin1Char('(') + quoted.join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

// Writes text as a quoted JavaScript string by way of JSON. Refs, labels and typed values pass
// through here so that a quote or a line break in them can't end the string and be read as code.
QString literal(const QString& text)
{
    return QString::fromStdString(Json(text.toStdString()).dump(-1, ' ', true));
}

// Running this again in the same document keeps window.__mirovanti with its version and map and
// only sets the functions anew, so refs from the last snapshot survive.
const QString& installScript()
{
    static const QString script = QString::fromUtf8(pageScript);
    return script;
}

// Visible h1 to h3 headings come first, without refs, then visible controls as "e1", "e2" and so
// on. Headings aren't cut by the limit but count towards it: with limit 5 and 3 headings, at most
// 2 controls follow. Numbering starts again each time, so an old "e3" may now be another element,
// which the raised version lets M.act notice.
QString snapshotCall(int limit)
{
    // Installing each time covers a document loaded since the last call. The snapshot comes last
    // so that the script's value is its JSON, not "installed".
    return installScript() + QStringLiteral("; window.__mirovanti.snapshot(%1)").arg(limit);
}

// The page scrolls the element to the middle and sets the ring 3 px outside its box, the cursor on
// its centre: a box at left 100, 50 wide, gives a ring at 97, 56 wide, and a cursor at 125. For
// "fill" with "hello" the caption is Type “hello”; without a value it shows the element's name, if
// it has one.
QString pointCall(const QString& action, const QString& ref, const QString& value)
{
    // The page function takes the ref before the action, the other way round from this one. One
    // arg() call fills all three places in a single pass, so a value such as "100%1" isn't taken
    // for a placeholder.
    return QStringLiteral("window.__mirovanti && window.__mirovanti.point ? window.__mirovanti.point(%1,%2,%3) : ''")
        .arg(literal(ref), literal(action), literal(value));
}

QString waitingCall(const QString& ref, const QString& label)
{
    return call(waitingScript, {ref, label});
}

// The label's look has to be put back here because M.point sets only its text; without that, later
// captions would keep the orange pill.
const QString& clearWaitingCall()
{
    // This background and radius repeat the ones M.ui gives the label, so a change there belongs
    // here too.
    static const QString script = QStringLiteral(
        "(function () { var M = window.__mirovanti; if (!M) return '';"
        " if (M.label) { M.label.style.setProperty('background', 'rgba(28,28,30,0.94)', 'important');"
        " M.label.style.setProperty('border-radius', '5px', 'important'); }"
        " return M.hide ? M.hide() : ''; })()");
    return script;
}

QString highlightCall(const QString& ref, const QString& label, const QString& text)
{
    return call(highlightScript, {ref, label, text});
}

// Also forgets the highlighted ref and cancels a pending fade, which hideCursorCall() leaves
// alone. The label needs no reset, because the highlight script changes only its text.
const QString& clearHighlightCall()
{
    static const QString script = QStringLiteral(
        "(function () { var M = window.__mirovanti; if (!M) return ''; M.highlighted = null;"
        " clearTimeout(M.fade); M.fade = null; return M.hide ? M.hide() : ''; })()");
    return script;
}

// Makes the overlay transparent but leaves its elements in the page, where M.ui reuses them for
// the next pointing.
const QString& hideCursorCall()
{
    static const QString script
        = QStringLiteral("window.__mirovanti && window.__mirovanti.hide ? window.__mirovanti.hide() : ''");
    return script;
}

// Takes no version, so a ref is read against the latest snapshot. An element that has left the
// document is still described, since the map holds it until the next one.
QString describeCall(const QString& ref)
{
    // Each outcome is a JSON object: '{}' without the script, one with "error" for an unknown ref.
    return QStringLiteral("window.__mirovanti && window.__mirovanti.map ? window.__mirovanti.describe(%1) : '{}'")
        .arg(literal(ref));
}

// The page refuses an outdated version, then an unknown ref, then an element no longer in the
// document. After a second snapshot version 1 is stale and 2 passes; no version, or 0, skips that
// test. For "fill" on inputs and text areas it uses the prototype's value setter and then fires
// input and change, because frameworks such as React put their own setter on the element and would
// otherwise miss the change.
QString actCall(const QString& action, const QString& ref, const QString& value, std::optional<qint64> version)
{
    // The version goes in unquoted because the page compares it with !==, and "2" would never
    // equal 2.
    return QStringLiteral("window.__mirovanti && window.__mirovanti.act ? window.__mirovanti.act(%1,%2,%3,%4) : %5")
        .arg(literal(action), literal(ref), literal(value),
             version ? QString::number(*version) : QStringLiteral("null"),
             literal(QString::fromUtf8("no snapshot yet — run `browser snapshot` first")));
}

} // namespace mirovanti::BrowserPageSnapshot
