/*
 * Assembles the page in which an artboard is compiled and drawn, and holds the scripts that run
 * there. html() rewrites the imports of the artboard and the optional library, then writes the
 * head, the styles, the body and, last, an inline script whose variables carry sources and
 * settings. In the page, shellPageScript compiles both sources, runs them with the preamble as one
 * function, renders, and posts a size or an error; window.__shot() draws the picture on request.
 * Order matters: the shot prelude and the runtime scripts must have run before the inline script
 * does.
 */
#include "core/Design/DesignPreviewShell.h"

#include "core/Design/DesignImports.h"

namespace mirovanti::DesignPreviewShell {

namespace {

// A JSON string literal that cannot close the inline script it stands in.
QString shellLiteral(const QString& text)
{
    return DesignTheme::jsonString(text).replace(u'<', QStringLiteral("\\u003c"));
}

QString shellBoolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The phone's status bar and home indicator, drawn by the page itself: only
// there can white be blended by difference with what lies beneath, so they
// stay visible on light pages and dark. The frame around draws the rest.
const QString shellPhoneChrome = QStringLiteral(R"HTML(<div id="phone-chrome" aria-hidden="true">
<div class="bar"><span>9:41</span><svg width="76" height="13" viewBox="0 0 76 13" fill="#fff">
<rect x="0" y="8" width="3" height="4" rx="1"/><rect x="4.5" y="5.5" width="3" height="6.5" rx="1"/>
<rect x="9" y="3" width="3" height="9" rx="1"/><rect x="13.5" y="0.5" width="3" height="11.5" rx="1"/>
<path d="M30 12.2a1.8 1.8 0 1 1 0-3.6 1.8 1.8 0 0 1 0 3.6z"/>
<path d="M25.4 6.6a6.5 6.5 0 0 1 9.2 0" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round"/>
<path d="M22.6 3.8a10.5 10.5 0 0 1 14.8 0" fill="none" stroke="#fff" stroke-width="2" stroke-linecap="round"/>
<rect x="46.5" y="0.5" width="24" height="12" rx="3.5" fill="none" stroke="#fff" stroke-opacity=".45"/>
<rect x="48.5" y="2.5" width="20" height="8" rx="2"/><rect x="71.5" y="4.5" width="1.5" height="4" rx=".75" fill-opacity=".45"/>
</svg></div><div class="home"></div></div>
<style>
#phone-chrome{position:fixed;inset:0;pointer-events:none;z-index:2147483647;mix-blend-mode:difference;color:#fff}
#phone-chrome .bar{position:absolute;top:0;left:28px;right:28px;height:54px;display:flex;align-items:center;
justify-content:space-between;font:600 15px/1 system-ui,-apple-system,"Segoe UI",sans-serif}
#phone-chrome .home{position:absolute;left:50%;bottom:8px;width:134px;height:5px;margin-left:-67px;
border-radius:2.5px;background:#fff}
</style>
)HTML");

// Makes a page for a picture behave as if reduced motion were asked for. Queries are compared with
// white space removed, so "(prefers-reduced-motion: reduce)" matches and answers true, the
// no-preference form answers false, and other queries go to the real matchMedia. Animation frames
// become 16 ms timers, so callbacks run even where the view draws no frames. __SHOT_MODE tells the
// page script to skip Motion's animations and to bring GSAP's to their end before the picture.
const QString shellShotPrelude = QStringLiteral(R"JS(<script>(function(){
window.__SHOT_MODE=true;
var media=window.matchMedia.bind(window);
window.matchMedia=function(query){
  var key=String(query).replace(/\s+/g,"");
  if(key!=="(prefers-reduced-motion:reduce)"&&key!=="(prefers-reduced-motion)"&&key!=="(prefers-reduced-motion:no-preference)")return media(query);
  var none=function(){};
  return {matches:key!=="(prefers-reduced-motion:no-preference)",media:String(query),onchange:null,addListener:none,removeListener:none,addEventListener:none,removeEventListener:none,dispatchEvent:function(){return false}};
};
window.requestAnimationFrame=function(callback){return setTimeout(function(){callback(performance.now())},16)};
window.cancelAnimationFrame=function(id){clearTimeout(id)};
})();</script>
)JS");

// The page script; the ALL-CAPS names before it hold the embedded values.
const QString shellPageScript = QStringLiteral(R"JS(
var libNote="",failed=false,drawn=false,reported=new Set(),root=null,App=null;
// A top page whose channel is not up yet keeps its messages for the channel to send.
function post(msg){
  try{
    var handlers=window.webkit&&window.webkit.messageHandlers;
    if(handlers&&handlers.artboard)handlers.artboard.postMessage(msg);
    else if(parent===window)(window.__artboardPending=window.__artboardPending||[]).push(msg);
    else parent.postMessage(msg,"*");
  }catch(e){}
}
function fail(m){
  var text=String(m);
  failed=true;
  var loader=document.getElementById("ld");if(loader)loader.remove();
  var pane=document.getElementById("err");if(pane){pane.style.display="block";pane.textContent=text;}
  if(!reported.has(text)){reported.add(text);post({type:"error",message:text});}
}
// Measured only once the artboard has drawn: a root that waits draws nothing.
function postSize(){
  if(failed||!drawn)return;
  var height=document.body?document.body.scrollHeight:0,width=WIDTH;
  var r=document.getElementById("root");
  if(r){
    var box=r.getBoundingClientRect();
    height=Math.max(height,r.scrollHeight,Math.ceil(box.height));
    width=Math.ceil(box.width)||WIDTH;
  }
  post({type:"ok",width:width,height:height||(document.documentElement?document.documentElement.scrollHeight:0)});
}
document.addEventListener("click",function(e){
  var a=e.target&&e.target.closest?e.target.closest("a[href]"):null;
  if(!a)return;
  var href=a.getAttribute("href");
  if(href&&href.charAt(0)!=="#")e.preventDefault();
},true);
window.addEventListener("error",function(e){fail(libNote+((e.error&&e.error.stack)||e.message||"Error"));});
window.addEventListener("unhandledrejection",function(e){
  var r=e.reason;
  fail(libNote+"Unhandled promise rejection: "+((r&&(r.stack||r.message))||r));
});
function Mounted(){window.React.useEffect(function(){drawn=true;postSize();});return null;}
function render(){
  if(!root||!App)return;
  var motion=window.__MOTION_REACT;
  if(window.__SHOT_MODE)[motion,window.__MOTION].forEach(function(m){if(m&&m.MotionGlobalConfig)m.MotionGlobalConfig.skipAnimations=true;});
  var R=window.React;
  root.render(R.createElement(motion.MotionConfig,{reducedMotion:window.__REDUCED?"always":"user"},R.createElement(App),R.createElement(Mounted)));
}
window.__setReducedMotion=function(on){
  window.__REDUCED=!!on;
  document.documentElement.setAttribute("data-reduced-motion",on?"1":"");
  render();
};
window.__shot=function(){
  var raf=window.requestAnimationFrame,caf=window.cancelAnimationFrame;
  function done(url,err){
    window.requestAnimationFrame=raf;window.cancelAnimationFrame=caf;
    post({type:"shot-result",dataUrl:url||null,error:err||null});
  }
  if(failed){done(null,"the artboard failed to render");return;}
  if(!window.htmlToImage){done(null,"html-to-image did not load");return;}
  // A hidden view runs no animation frames; the image library waits for one per image.
  window.requestAnimationFrame=function(callback){return setTimeout(function(){callback(performance.now())},16)};
  window.cancelAnimationFrame=function(id){clearTimeout(id)};
  var wait=function(ms){return new Promise(function(resolve){setTimeout(resolve,ms)})};
  (document.fonts&&document.fonts.ready?document.fonts.ready:Promise.resolve()).then(function(){return wait(150);}).then(function(){
    if(window.__SHOT_MODE&&window.gsap){
      try{window.gsap.globalTimeline.getChildren(false,true,true).forEach(function(t){
        try{if(t.repeat()===-1&&t.paused()&&t.time()>0)return;t.progress(1).pause();}catch(e){}
      });}catch(e){}
      if(window.ScrollTrigger){
        try{window.ScrollTrigger.getAll().forEach(function(s){
          try{s.disable(false);if(s.animation)s.animation.progress(1).pause();}catch(e){}
        });}catch(e){}
      }
    }
    try{document.getAnimations().forEach(function(a){try{a.finish();}catch(e){}});}catch(e){}
    return wait(60);
  }).then(function(){
    var body=document.body,r=document.getElementById("root");
    // An image the page cannot load (an address off the machine) is drawn empty, as the page shows it,
    // instead of failing the whole picture. A page taller than 16,384 rows is drawn at its size, not shrunk
    // to that height; one the canvas cannot hold fails, and the view's picture stands in.
    return window.htmlToImage.toPng(body,{pixelRatio:1,width:WIDTH,height:Math.max(body.scrollHeight,r?r.scrollHeight:0,1),backgroundColor:SURFACE,skipAutoScale:true,skipFonts:true,fontEmbedCSS:FONT_FACES,imagePlaceholder:"data:image/gif;base64,R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"});
  }).then(function(url){done(url,null);},function(e){done(null,(e&&e.message)||String(e));});
};
try{
  var query=window.matchMedia("(prefers-reduced-motion: reduce)");
  var follow=function(e){try{window.__setReducedMotion(e.matches);}catch(x){}};
  if(query.addEventListener)query.addEventListener("change",follow);else if(query.addListener)query.addListener(follow);
}catch(e){}
if(PROBLEMS.length){fail(PROBLEMS.join("\n\n"));return;}
try{
  if(!window.Babel||!window.React||!window.ReactDOM||!window.__MOTION_REACT){fail("The design preview runtime did not load.");return;}
  var compile=function(s,file){return window.Babel.transform(s,{filename:file,presets:[["react",{runtime:"classic"}],"typescript"]}).code;};
  var libOut="";
  if(LIBRARY){
    try{libOut=compile(LIBRARY.replace(/export\s+default\s+/,"const __LIB_DEFAULT = ").replace(/^\s*export\s+/gm,""),LIBRARY_FILE);}
    catch(e){libOut="";libNote=LIBRARY_FILE+" failed to compile, so nothing it exports is defined here:\n"+((e&&e.stack)||e)+"\n\n";}
  }
  var artOut=compile(ARTBOARD.replace(/export\s+default\s+/,"window.__ART_APP = ").replace(/^\s*export\s+/gm,""),ARTBOARD_FILE);
  (new Function(PREAMBLE+"\n"+libOut+"\n"+artOut))();
  if(typeof window.__ART_APP!=="function"){fail(libNote+"the artboard must export a default React component");return;}
  App=window.__ART_APP;
  root=window.ReactDOM.createRoot(document.getElementById("root"));
  render();
  var loader=document.getElementById("ld");if(loader)loader.remove();
  if(libNote){var pane=document.getElementById("err");pane.style.display="block";pane.textContent=libNote;}
  // Tailwind builds its classes and web fonts reflow text only after the first render.
  if(window.ResizeObserver&&document.body)new ResizeObserver(function(){postSize();}).observe(document.body);
  window.addEventListener("load",postSize);
  [120,400,1000,2000].forEach(function(ms){setTimeout(postSize,ms);});
  if(document.fonts&&document.fonts.ready)document.fonts.ready.then(postSize);
  if(CANVAS)window.addEventListener("scroll",function(){if(window.scrollX||window.scrollY){window.scrollTo(0,0);postSize();}});
}catch(e){fail(libNote+((e&&e.stack)||e));}
)JS");

} // namespace

QString html(const Arguments& a, const DesignRuntimeResources::Runtime& runtime)
{
    // Rewriting gives the code to embed, the bindings its imports need and any problems found.
    // Problems do not stop the page from being built; they travel inside it.
    const DesignImports::Result board = DesignImports::rewrite(a.artboard, a.artboardFile);
    std::optional<DesignImports::Result> library;
    if (a.library)
        library = DesignImports::rewrite(*a.library, a.libraryFile);
    // Library and artboard run inside one function in the page, so their bindings go into one
    // list, library first, and share a single preamble.
    std::vector<DesignImports::Binding> bindings = library ? library->bindings : std::vector<DesignImports::Binding> {};
    bindings.insert(bindings.end(), board.bindings.begin(), board.bindings.end());
    const DesignImports::Preamble preamble = DesignImports::preamble(bindings);
    QStringList problems;
    // Messages keep this order in the page: library, artboard, then preamble. The entry is null
    // when there is no library, and the loop skips it. The pointers refer to locals above, which
    // must outlive the loop.
    const std::vector<DesignImports::Problem>* lists[] {library ? &library->problems : nullptr, &board.problems,
                                                        &preamble.problems};
    for (const auto* list : lists)
        if (list)
            for (const DesignImports::Problem& problem : *list)
                problems << shellLiteral(problem.message);

    const bool canvas = a.mode == DesignRenderMode::canvas;
    QString page;
    // A new refreshKey changes the document's text even when the sources and the settings are the
    // same. The data-phone-frame attribute switches the safe-area rule further down.
    page += QStringLiteral("<!doctype html>\n<html data-phone-frame=\"%1\">\n<head>\n<!-- refresh:%2 -->\n")
                .arg(a.phoneFrame ? QStringLiteral("1") : QStringLiteral("0"))
                .arg(a.refreshKey);
    page += QStringLiteral("<meta charset=\"utf-8\"/>\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n");
    page += a.theme.fontLinks() + u'\n';
    page += QStringLiteral("<script src=\"") + tailwindScript + QStringLiteral("\"></script>\n");
    // Follows the Tailwind script, because the browser build creates the global object on which a
    // configuration is set.
    page += a.theme.tailwindConfigScript() + u'\n';
    // Placed ahead of the runtime scripts, so that a library which keeps its own reference to
    // matchMedia or requestAnimationFrame while loading gets the replaced one.
    if (a.shot)
        page += shellShotPrelude;
    // Plain script tags run in document order, so the order of allScripts is also the order in
    // which the runtime loads, all of it before the body is parsed.
    for (const DesignRuntimeResources::Script script : DesignRuntimeResources::allScripts)
        page += QStringLiteral("<script src=\"") + runtime.url(script) + QStringLiteral("\"></script>\n");

    const QString surface = a.theme.surface;
    page += QStringLiteral("<style>\n") + a.theme.fontFacesCSS() + u'\n' + a.theme.cssVariables() + u'\n';
    page += QStringLiteral("html,body{margin:0;background:") + surface
        + QStringLiteral(";color:#0f172a;font-family:") + a.theme.fontCSS()
        + QStringLiteral(";-webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale;"
                         "text-rendering:optimizeLegibility}\n");
    // The top inset of 54px equals the height of the status bar in shellPhoneChrome. The home
    // indicator takes 5px at 8px from the bottom, 13px in all, and so fits in the 34px inset.
    page += QStringLiteral("*{ -webkit-tap-highlight-color:transparent }\n"
                           ":root{--safe-area-inset-top:0px;--safe-area-inset-bottom:0px}\n"
                           "html[data-phone-frame=\"1\"]{--safe-area-inset-top:54px;--safe-area-inset-bottom:34px}\n");
    // In canvas mode this fixed width stands. In preview mode the later "#root{width:100%}" has
    // the same weight and wins by coming last, so the root follows the viewport.
    page += QStringLiteral("#root{width:%1px}\n").arg(a.width);
    // A tile grows with its content, so a height tied to the viewport would feed back into the
    // measured size. Pinning one screen at 760px breaks that loop; "!important" is needed to win
    // over Tailwind's own classes of the same names.
    page += canvas ? QStringLiteral(".min-h-screen{min-height:760px!important}\n.h-screen{height:760px!important}\n")
                   : QStringLiteral("#root{width:100%}\n");
    // Durations are cut to almost nothing instead of removing the animations, so end states are
    // still reached and end events still fire.
    page += QStringLiteral("html[data-reduced-motion=\"1\"] *{animation-duration:.001ms!important;"
                           "transition-duration:.001ms!important;scroll-behavior:auto!important}\n");
    // The loader covers the page in the surface colour until the first render call or a failure
    // removes it.
    page += QStringLiteral("#ld{position:fixed;inset:0;display:flex;align-items:center;justify-content:center;background:")
        + surface + QStringLiteral(";z-index:9}\n");
    page += QStringLiteral(
        "#ld i{width:26px;height:26px;border-radius:50%;border:2.5px solid rgba(120,130,150,.18);"
        "border-top-color:rgba(120,130,150,.6);animation:ldspin .7s linear infinite}\n"
        "@keyframes ldspin{to{transform:rotate(360deg)}}\n"
        "@media (prefers-reduced-motion:reduce){#ld i{animation:none}}\n"
        "html[data-reduced-motion=\"1\"] #ld i{animation:none}\n"
        "#err{display:none;white-space:pre-wrap;margin:0;padding:16px;font:12px/1.6 "
        "ui-monospace,SFMono-Regular,monospace;color:#b42318;background:#fff5f5;border-left:3px solid #f04438}\n"
        "</style>\n</head>\n<body>\n"
        "<div id=\"ld\"><i></i></div>\n<div id=\"root\"></div>\n<pre id=\"err\"></pre>\n");
    // Comes after the root in the body and is fixed to the viewport, so it adds nothing to the
    // height that postSize() measures.
    if (a.phoneFrame)
        page += shellPhoneChrome;

    // The function keeps the variables below out of the global scope, and it lets the page script
    // stop early with "return", which is not allowed at the top level of a script.
    page += QStringLiteral("<script>(function(){\n");
    // The messages are already JavaScript literals, so joining them with commas makes an array. If
    // it has any entry, the page shows them all as one error and compiles nothing.
    page += QStringLiteral("var PROBLEMS=[") + problems.join(u',') + QStringLiteral("];\n");
    // Used as the width of the picture, and as the reported width when the root measures zero.
    page += QStringLiteral("var WIDTH=%1;\n").arg(a.width);
    page += QStringLiteral("window.__REDUCED=") + shellBoolean(a.reducedMotion) + QStringLiteral(";\n");
    // Set before the first render so that the reduced-motion rules above already apply to it. An
    // empty value does not match the "1" those rules ask for.
    page += QStringLiteral("document.documentElement.setAttribute(\"data-reduced-motion\",window.__REDUCED?\"1\":\"\");\n");
    // When true, the page scrolls back to 0,0 after any scroll and measures again, since a tile
    // shows its whole content.
    page += QStringLiteral("var CANVAS=") + shellBoolean(canvas) + QStringLiteral(";\n");
    // Not passed through Babel in the page but put as it is before the compiled sources, so it has
    // to be plain JavaScript.
    page += QStringLiteral("var PREAMBLE=") + shellLiteral(preamble.code) + QStringLiteral(";\n");
    // With null the library step is skipped. A library that fails to compile is left out as well,
    // but its error is kept as a note and the artboard still runs, so both can be seen.
    page += QStringLiteral("var LIBRARY=") + (library ? shellLiteral(library->code) : QStringLiteral("null")) + QStringLiteral(";\n");
    // The page turns "export default" into an assignment to window.__ART_APP, and reports an error
    // if that is not a function once the code has run.
    page += QStringLiteral("var ARTBOARD=") + shellLiteral(board.code) + QStringLiteral(";\n");
    // Babel receives these names as the file name, which its TypeScript preset needs, and the
    // library's name also opens the note about its failed compile.
    page += QStringLiteral("var LIBRARY_FILE=") + shellLiteral(a.libraryFile) + QStringLiteral(";\n");
    page += QStringLiteral("var ARTBOARD_FILE=") + shellLiteral(a.artboardFile) + QStringLiteral(";\n");
    page += QStringLiteral("var SURFACE=") + shellLiteral(surface) + QStringLiteral(";\n");
    // Handed to the image library as ready font rules, so it does not gather fonts from the page's
    // stylesheets by itself.
    page += QStringLiteral("var FONT_FACES=") + shellLiteral(a.theme.fontFacesCSS()) + QStringLiteral(";\n");
    // Has to follow the variables, which it reads as it runs. The first size is posted from an
    // effect after the artboard has drawn; later ones come from the resize observer, the load
    // event, the fonts and timers at 120 to 2000 ms, because styles and fonts can still change the
    // height. After a failure no size is posted.
    page += shellPageScript;
    page += QStringLiteral("})();</script>\n</body>\n</html>\n");
    return page;
}

} // namespace mirovanti::DesignPreviewShell
