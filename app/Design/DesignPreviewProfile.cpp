/*
 * Builds web engine profiles that preview a design from local content, and shares one per root
 * among its holders. forRoot finds a living profile in a registry of weak pointers or builds one,
 * and the destructor removes its own entry. A profile answers the runtime's scheme through a
 * handler; its interceptor lets inline data through, redirects known stylesheets and the Tailwind
 * script to local copies, and blocks other remote requests. A guard script takes the WebRTC
 * constructors out of the frames. serveRuntime affects only profiles built after it.
 */
#include "app/Design/DesignPreviewProfile.h"

#include "core/Design/DesignPreviewFonts.h"
#include "core/Design/DesignPreviewShell.h"

#include <QDir>
#include <QHash>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>

namespace mirovanti {

namespace {

// Weak pointers keep the registry from owning a profile: it dies with its last holder, and its
// entry then locks to null.
QHash<QString, std::weak_ptr<DesignPreviewProfile>>& previewProfiles()
{
    static QHash<QString, std::weak_ptr<DesignPreviewProfile>> profiles;
    return profiles;
}

// Returned by reference so serveRuntime can set the pointer; while it is null, profiles use the
// installed runtime.
const DesignRuntimeResources::Runtime*& servedRuntime()
{
    static const DesignRuntimeResources::Runtime* runtime = nullptr;
    return runtime;
}

// WebRTC's STUN and TURN packets pass no request interceptor and no
// Content-Security-Policy of this engine, and this Qt has no setting that
// keeps them in, so its constructors go from every frame before the page
// runs. A frame the page makes by script starts on a document no such script
// runs in, and the window's index cannot be hooked: each insertion cleans the
// frames it made before it returns, and the events an insertion fires on its
// way (the new frame's load, mutation events) are heard first by capturing
// listeners registered before any of the page's own.
const char* const noPeerConnections = R"JS((function noPeers(win){
if(Object.prototype.hasOwnProperty.call(win,"__noPeers"))return;
Object.defineProperty(win,"__noPeers",{value:frames});
["RTCPeerConnection","webkitRTCPeerConnection"].forEach(function(n){try{delete win[n];}catch(e){}});
// A window is cleaned with the frames of its own document, which this window's insertions may fill.
function clean(w){try{if(w&&w!==win){noPeers(w);w.__noPeers();}}catch(e){}return w;}
var roots=[];
function frames(){
  for(var i=0;i<win.length;i++){clean(win[i]);}
  for(var r=0;r<roots.length;r++){var held=roots[r].querySelectorAll("iframe,frame,object");
    for(var j=0;j<held.length;j++){try{clean(held[j].contentWindow);}catch(e){}}}
}
// A script that comes with a frame in one insertion runs inside it, before the insertion returns: it waits
// in a comment's place until the frames are clean. `at` names the arguments inserted, all when none.
var framing="iframe,frame,object,embed",swap=win.Node&&win.Node.prototype.replaceChild;
function hold(args,at){
  var nodes=[],held=[];
  for(var i=0;i<args.length;i++){var n=args[i];
    if((at===undefined||at===i)&&n&&typeof n.nodeType==="number")nodes.push({node:n,at:i});}
  if(!swap||!nodes.some(function(e){var n=e.node;
    return n.nodeType===1&&n.matches(framing)||typeof n.querySelector==="function"&&!!n.querySelector(framing);}))return held;
  nodes.forEach(function(e){var n=e.node;
    if(n.nodeType===1&&n.matches("script")){var mark=n.ownerDocument.createComment("");args[e.at]=mark;held.push({script:n,mark:mark});}
    else if(typeof n.querySelectorAll==="function")Array.prototype.forEach.call(n.querySelectorAll("script"),function(script){
      var mark=script.ownerDocument.createComment("");swap.call(script.parentNode,mark,script);held.push({script:script,mark:mark});});});
  return held;
}
function after(proto,name,at){
  var f=proto&&proto[name];
  if(typeof f!=="function")return;
  proto[name]=function(){
    var args=Array.prototype.slice.call(arguments),held=hold(args,at);
    try{var r=f.apply(this,args);frames();return r;}
    finally{held.forEach(function(h){if(h.mark.parentNode)swap.call(h.mark.parentNode,h.script,h.mark);});}};
}
function getter(proto,name,map){
  var d=proto&&Object.getOwnPropertyDescriptor(proto,name);
  if(!d||!d.get)return;
  var get=d.get,set=d.set;
  Object.defineProperty(proto,name,{configurable:true,enumerable:d.enumerable,
    get:function(){var v=get.call(this);if(map)clean(map(v));return v;},
    set:set&&function(v){set.call(this,v);frames();}});
}
["HTMLIFrameElement","HTMLFrameElement","HTMLObjectElement"].forEach(function(t){
  var p=win[t]&&win[t].prototype;
  getter(p,"contentWindow",function(v){return v;});
  getter(p,"contentDocument",function(v){return v&&v.defaultView;});
});
var node=win.Node&&win.Node.prototype,el=win.Element&&win.Element.prototype;
["appendChild","insertBefore","replaceChild"].forEach(function(n){after(node,n,0);});
after(el,"insertAdjacentElement",1);after(el,"insertAdjacentHTML");
// A text or comment node puts nodes in beside it as an element does.
var parents=[el].concat(["CharacterData","Document","DocumentFragment"].map(function(t){return win[t]&&win[t].prototype;}));
["append","prepend","before","after","replaceWith","replaceChildren"].forEach(function(n){
  parents.forEach(function(p){after(p,n);});
});
// Opening a document, as a write may, drops its listeners, which are added again; a written script runs
// inside the write, so the text is written up to each script and the frames cleaned before it.
var doc=win.Document&&win.Document.prototype;
function hear(d){try{d.addEventListener("load",frames,true);}catch(e){}}
if(doc&&typeof doc.open==="function"){var opening=doc.open;doc.open=function(){
  var r=opening.apply(this,arguments);hear(this);return arguments.length>2?clean(r):r;};}
if(doc&&typeof doc.write==="function"){var writing=doc.write;["write","writeln"].forEach(function(n){doc[n]=function(){
  var text=Array.prototype.join.call(arguments,"")+(n==="writeln"?"\n":""),d=this;
  writing.call(d,"");hear(d);
  text.split(/(?=<script)/i).forEach(function(piece){writing.call(d,piece);frames();});};});}
getter(el,"innerHTML");getter(el,"outerHTML");getter(win.ShadowRoot&&win.ShadowRoot.prototype,"innerHTML");
after(win.Range&&win.Range.prototype,"insertNode",0);after(win.Range&&win.Range.prototype,"surroundContents",0);
after(win.Document&&win.Document.prototype,"execCommand");
// A load event never passes through the window, so the document hears it first.
hear(win.document);
// The window's index leaves out frames in shadow trees, open or closed, and their load events stay
// inside the tree: every root is kept, walked with the window's frames, and heard first too.
var shadow=el&&el.attachShadow;
if(typeof shadow==="function")el.attachShadow=function(){
  var root=shadow.apply(this,arguments);roots.push(root);root.addEventListener("load",frames,true);return root;};
// A shadow root the parser declares from a template is attached by no call a hook hears, and a closed
// one cannot be found at all: a parsed document gets none, its templates staying templates.
var parser=win.DOMParser&&win.DOMParser.prototype,parse=parser&&parser.parseFromString;
if(typeof parse==="function")parser.parseFromString=function(text,type){return parse.call(this,text,type);};
// A custom element's class runs inside the insertion that connects or upgrades it, from the first line of
// its constructor (before super(), or a customized built-in's) and in its callbacks: the registry holds a
// stand-in that cleans the frames before the class runs, and the element constructors take a class for its
// stand-in, so that `new` of a defined class and the registry's answers stay as the page wrote them.
var registry=win.customElements,define=registry&&registry.define;
if(typeof define==="function"&&typeof Proxy==="function"&&typeof Reflect==="object"){
  var standIns=new WeakMap(),classes=new WeakMap();
  registry.define=function(name,made){
    var p=made&&made.prototype,args=Array.prototype.slice.call(arguments);
    if(p)["connectedCallback","disconnectedCallback","adoptedCallback","attributeChangedCallback","formAssociatedCallback",
      "formDisabledCallback","formResetCallback","formStateRestoreCallback"].forEach(function(n){
      var f=p[n];if(typeof f==="function")p[n]=function(){frames();return f.apply(this,arguments);};});
    if(typeof made==="function"){
      var standIn=standIns.get(made);
      if(!standIn){
        standIn=new Proxy(made,{construct:function(c,list,target){
          frames();return Reflect.construct(c,list,target===standIn?c:target);}});
        standIns.set(made,standIn);classes.set(standIn,made);}
      args[1]=standIn;}
    return define.apply(this,args);};
  var own=function(c){return classes.get(c)||c;},get=registry.get,when=registry.whenDefined;
  registry.get=function(){return own(get.apply(this,arguments));};
  registry.whenDefined=function(){return when.apply(this,arguments).then(own);};
  Object.getOwnPropertyNames(win).forEach(function(n){
    var base=/^HTML\w*Element$/.test(n)&&win[n];
    if(typeof base!=="function")return;
    var element=function(){return Reflect.construct(base,arguments,standIns.get(new.target)||new.target||element);};
    Object.defineProperty(element,"name",{value:n});
    element.prototype=base.prototype;
    Object.setPrototypeOf(element,Object.getPrototypeOf(base));
    Object.defineProperty(base.prototype,"constructor",{configurable:true,writable:true,value:element});
    Object.defineProperty(win,n,{configurable:true,writable:true,value:element});});}
// A frame in a shadow root the parser declared (in a document a page writes or frames) is attached by no
// call a hook hears, and a closed one cannot be walked; the window's index and names leave it out, so
// besides its element only a search of every frame by name finds it, and what that search finds is cleaned.
var open=win.open;
if(typeof open==="function")win.open=function(){return clean(open.apply(this||win,arguments));};
// Mutation events slow every change of the document, so they are heard only once the page asks for one.
var target=win.EventTarget&&win.EventTarget.prototype,listen=target&&target.addEventListener,heard=false;
if(listen)target.addEventListener=function(type){
  if(!heard&&/^DOM(Node|Subtree|Attr|CharacterData)/.test(String(type))){heard=true;
    ["DOMNodeInserted","DOMNodeInsertedIntoDocument","DOMSubtreeModified","DOMAttrModified","DOMCharacterDataModified"].forEach(function(n){listen.call(win,n,frames,true);});}
  return listen.apply(this,arguments);};
// Late, for any way left: a frame the parser or an editing command put in.
try{new win.MutationObserver(frames).observe(win.document,{childList:true,subtree:true});}catch(e){}
})(window);)JS";

} // namespace

// Tries the cases in a fixed order and returns at the first that applies, so a new exception has
// to stand before the refusal at the end.
class DesignPreviewProfile::Interceptor : public QWebEngineUrlRequestInterceptor {
public:
    // Without a value, the Tailwind address is refused like other remote ones.
    explicit Interceptor(std::optional<QString> tailwind)
        : m_tailwind(std::move(tailwind))
    {
    }
    // Holds addresses as the page asked for them, in request order, repeats included.
    QList<QUrl> redirected;
    QList<QUrl> refused;

    // Called on the UI thread.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        if (url.scheme() == DesignRuntime::scheme) {
            // An asset opened as a document of its own (an SVG's scripts) would run without the page's policy.
            const QWebEngineUrlRequestInfo::ResourceType type = info.resourceType();
            // These three kinds load as documents of their own. An SVG in an img element passes,
            // while the same file in an iframe is refused unless isDocument accepts its address.
            const bool document = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame
                || type == QWebEngineUrlRequestInfo::ResourceTypeSubFrame
                || type == QWebEngineUrlRequestInfo::ResourceTypeObject;
            if (document && !DesignRuntime::SchemeHandler::isDocument(url)) {
                refused.push_back(url);
                info.block(true);
            }
            return;
        }
        // Content the page already carries; without this exit, inline images would fall through to
        // the refusal.
        if (url.scheme() == QLatin1String("data") || url.scheme() == QLatin1String("blob"))
            return;
        if (DesignPreviewProfile::answerFonts(info, redirected))
            return;
        // Compares the whole address, so an added query already makes it a different one.
        if (m_tailwind && url == QUrl(DesignPreviewShell::tailwindScript)) {
            redirected.push_back(url);
            info.redirect(QUrl(*m_tailwind));
            return;
        }
        // The preview has no network: a remote image or fetch fails in the page
        // as it would in the shot, and the agent's lint names it.
        refused.push_back(url);
        // The default for whatever matched nothing above, so unknown hosts and schemes are blocked
        // too.
        info.block(true);
    }

private:
    std::optional<QString> m_tailwind;
};

// True means the request is settled, by a redirect or a block, and the caller must leave it alone;
// false leaves info untouched. The list is passed in, so no profile is needed.
bool DesignPreviewProfile::answerFonts(QWebEngineUrlRequestInfo& info, QList<QUrl>& redirected)
{
    const QUrl url = info.requestUrl();
    if (const std::optional<QUrl> local = DesignPreviewFonts::localStylesheet(url)) {
        redirected.push_back(url);
        info.redirect(*local);
        return true;
    }
    // Only a stylesheet of theirs names their files, and it is never fetched.
    if (DesignPreviewFonts::isFontFile(url)) {
        // Not added to a list, so refused() does not show it.
        info.block(true);
        return true;
    }
    return false;
}

std::shared_ptr<DesignPreviewProfile> DesignPreviewProfile::forRoot(const QString& root)
{
    // /designs/a/ and /designs/./a both become /designs/a and share a profile. Links are not
    // resolved, so a linked path gets its own.
    const QString key = QDir::cleanPath(root);
    // A new key gets an empty weak pointer, which locks to null just like one whose profile is
    // gone. entry refers into the hash, so nothing up to its assignment may add or erase entries,
    // the constructor included.
    std::weak_ptr<DesignPreviewProfile>& entry = previewProfiles()[key];
    std::shared_ptr<DesignPreviewProfile> profile = entry.lock();
    if (!profile) {
        // The cleaned key becomes m_root, so the destructor finds the entry under the same text.
        profile = std::make_shared<DesignPreviewProfile>(key);
        entry = profile;
    }
    return profile;
}

void DesignPreviewProfile::serveRuntime(const DesignRuntimeResources::Runtime& runtime)
{
    // Keeps the address, not a copy, so the runtime must outlive every later construction and may
    // not be a temporary.
    servedRuntime() = &runtime;
}


// The interceptor and the handler are built from m_runtime, the handler from m_profile too, so the
// class has to declare those members first.
DesignPreviewProfile::DesignPreviewProfile(const QString& root, Network network)
    : m_root(root)
    , m_runtime(servedRuntime() ? *servedRuntime() : DesignRuntimeResources::installed())
    , m_interceptor(std::make_unique<Interceptor>(m_runtime.tailwindURL()))
    // No storage name: off the record, nothing of a design's pages kept on disk.
    , m_profile(std::make_unique<QWebEngineProfile>())
    , m_handler(new DesignRuntime::SchemeHandler(root, m_runtime, m_profile.get()))
{
    // Done before the handler is installed, so no document is served ahead of it.
    if (network == Network::none)
        m_handler->confineDocuments();
    m_profile->installUrlSchemeHandler(DesignRuntime::scheme.toLatin1(), m_handler);
    // The profile does not own the interceptor, so m_interceptor has to live as long as m_profile
    // uses it.
    m_profile->setUrlRequestInterceptor(m_interceptor.get());
    // A link's hint to look a name up is a lookup no interceptor or policy sees.
    m_profile->settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // The script runs once per window, marked by __noPeers, which also holds that window's
    // cleaning function. It deletes the constructors and wraps the DOM calls that can bring in a
    // frame, such as appendChild, innerHTML and document.write. After such a call it walks the
    // window's frames and the shadow roots it has kept, and treats each new frame the same way,
    // nested ones included.
    QWebEngineScript guard;
    guard.setName(QStringLiteral("no-peer-connections"));
    // When one insertion brings both a frame and a script, the script would run before the frame
    // is cleaned. hold puts a comment in the script's place; after the insertion frames() cleans
    // the frame, and the script is swapped back in and runs then. The swap sits in a finally
    // block, so it also happens when the insertion throws.
    guard.setSourceCode(QString::fromLatin1(noPeerConnections));
    // This point comes before the page's own scripts, so none of them can save a constructor or an
    // unwrapped function first.
    guard.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's scripts live in the main world; deleting the constructors in an isolated one
    // would leave theirs in place.
    guard.setWorldId(QWebEngineScript::MainWorld);
    // Each frame has constructors of its own, and by default a script runs in the main frame
    // alone.
    guard.setRunsOnSubFrames(true);
    // The collection takes a copy, so the properties have to be set before this. Held by the
    // profile, the script applies to each page that uses it.
    m_profile->scripts()->insert(guard);
}

DesignPreviewProfile::~DesignPreviewProfile()
{
    // No shared pointer to this object is left by now, so its own entry has expired and goes. A
    // living entry belongs to another profile for the same root, for instance when this one was
    // built without forRoot, and must stay.
    const auto entry = previewProfiles().constFind(m_root);
    if (entry != previewProfiles().constEnd() && entry->expired())
        previewProfiles().erase(entry);
}

const QList<QUrl>& DesignPreviewProfile::redirected() const
{
    // Refers to the live list, which grows with further requests and lasts only as long as the
    // profile.
    return m_interceptor->redirected;
}

const QList<QUrl>& DesignPreviewProfile::refused() const
{
    return m_interceptor->refused;
}

} // namespace mirovanti
