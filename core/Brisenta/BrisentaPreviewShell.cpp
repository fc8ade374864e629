/*
 * Assembles the HTML page that compiles and runs one React artboard, and carries the JavaScript
 * that drives it. html first fills the placeholders in pageScript, then joins head, styles, body
 * and script in the order the browser must meet them. In the page, the script compiles the library
 * and the artboard with Babel, runs them in one scope, renders the default export and posts
 * heights, picks and capture results to the host. Source texts cross from C++ into JavaScript
 * through embedded. No state is carried from one call of html to the next.
 */
#include "core/Brisenta/BrisentaPreviewShell.h"

#include <utility>

namespace mirovanti::BrisentaPreviewShell {

namespace {

// No embedded text can end the script element early.
QString embedded(const QString& text)
{
    return BrisentaTheme::jsonString(text).replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
}

// One function wraps everything so that a missing Babel or React, or a default export that is no
// function, can show its message and return. Those exits, like a compile error, come before
// window.__setInspect and window.__captureShot are assigned, so the host can call them only after
// a successful start. A library that fails to compile does not stop the run: libNote keeps the
// error and the artboard goes on without it. Library and artboard are compiled apart but joined in
// one function body, where a const declared in both is a syntax error.
const char* const pageScript = R"JS((function(){
var errEl=document.getElementById("err");
var BUILD=@BUILD@;
var libNote="";
var root=document.getElementById("root");
if(BUILD){root.style.opacity="0";}
function hideLoader(){var l=document.getElementById("ld");if(l&&l.parentNode){l.parentNode.removeChild(l);}}
function show(m){hideLoader();errEl.style.display="block";errEl.textContent=String(m);}
// A top page whose channel is not up yet keeps its messages for the channel to send.
function post(msg){
  try{
    var h=window.webkit&&window.webkit.messageHandlers&&window.webkit.messageHandlers.artboard;
    if(h){h.postMessage(msg);return;}
    if(parent===window){(window.__artboardPending=window.__artboardPending||[]).push(msg);return;}
  }catch(e){}
  try{parent.postMessage(msg,"*");}catch(e){}
}
document.addEventListener("click",function(e){
  var a=e.target&&e.target.closest?e.target.closest("a[href]"):null;
  if(!a)return;
  var href=a.getAttribute("href")||"";
  if(href!==""&&href.charAt(0)!=="#"){e.preventDefault();}
},true);
function postHeight(){
  var h=(document.body&&document.body.scrollHeight)||0;
  var r=document.getElementById("root");
  if(r){h=Math.max(h,r.scrollHeight||0,Math.ceil(r.getBoundingClientRect().height||0));}
  post({type:"artifact-height",height:h||document.documentElement.scrollHeight||0});
}
function buildIn(tries){
  if(!root.firstElementChild){
    if(tries<40){requestAnimationFrame(function(){buildIn(tries+1);});}else{root.style.opacity="";}
    return;
  }
  var holder=root.firstElementChild;
  while(holder.children.length===1){holder=holder.children[0];}
  var kids=Array.prototype.slice.call(holder.children,0,40);
  if(kids.length<2){root.style.opacity="";return;}
  kids.forEach(function(k,i){
    k.style.willChange="transform,opacity";
    k.style.opacity="0";
    k.style.transform="translate3d("+(i%2===0?-26:26)+"px,22px,0) scale(.985)";
  });
  root.style.opacity="";
  requestAnimationFrame(function(){
    kids.forEach(function(k,i){
      k.style.transition="opacity 340ms ease, transform 460ms cubic-bezier(.2,.75,.25,1)";
      k.style.transitionDelay=(i*70)+"ms";
      k.style.opacity="";
      k.style.transform="";
    });
  });
  setTimeout(function(){
    kids.forEach(function(k){k.style.transition="";k.style.transitionDelay="";k.style.willChange="";});
    postHeight();
  },600+70*kids.length);
}
window.addEventListener("error",function(e){show((e&&e.message)||"Error");postHeight();});
try{
  if(!window.Babel){show("Could not load the React preview runtime \u2014 check your internet connection.");return;}
  if(!window.React||!window.ReactDOM){show("Could not load React from the CDN \u2014 check your internet connection.");return;}
  var LIB=@LIBRARY@;
  var CODE=@CODE@;
  function strip(s){return s.replace(/^\s*import\b[^\n]*$/gm,"");}
  function compile(s){return Babel.transform(s,{presets:[["react"],["typescript",{isTSX:true,allExtensions:true}]]}).code;}
  var preamble="const {useState,useEffect,useRef,useMemo,useCallback,useContext,useReducer,useLayoutEffect,Fragment,createContext,memo,forwardRef}=React;\n";
  var libOut="";
  if(LIB){
    try{
      libOut=compile(strip(LIB).replace(/export\s+default\s+/,"const __LIB_DEFAULT = ").replace(/^\s*export\s+/gm,""))+"\n";
    }catch(e){
      libOut="";
      libNote="design-system.tsx failed to compile, so nothing it exports is defined here:\n"+((e&&e.stack)||e)+"\n\n";
    }
  }
  var artOut=compile(strip(CODE).replace(/export\s+default\s+/,"window.__ART_APP = ").replace(/^\s*export\s+/gm,""));
  new Function("React","ReactDOM",preamble+libOut+artOut)(window.React,window.ReactDOM);
  var App=window.__ART_APP;
  if(typeof App!=="function"){show(libNote+"the artboard must export a default React component.");return;}
  ReactDOM.createRoot(root).render(React.createElement(App));
  // The host is told once the artboard's first content is on screen, which the render above is not yet.
  (function(){
    // Shown, after the frame that paints it; a hidden page paints no frame and is told at once.
    function drawn(){
      if(document.visibilityState!=="visible"){post({type:"artboard-drawn"});return;}
      requestAnimationFrame(function(){requestAnimationFrame(function(){post({type:"artboard-drawn"});});});
    }
    if(root.firstElementChild){drawn();return;}
    var seen=new MutationObserver(function(){if(root.firstElementChild){seen.disconnect();drawn();}});
    seen.observe(root,{childList:true});
  })();
  hideLoader();
  if(libNote){show(libNote);}
  if(BUILD){buildIn(0);}
  postHeight();
  try{new ResizeObserver(function(){try{postHeight();}catch(e){}}).observe(document.body);}catch(e){}
  window.addEventListener("load",postHeight);
  [120,400,1000,2000,4000].forEach(function(ms){setTimeout(postHeight,ms);});
  try{document.fonts.ready.then(postHeight).catch(function(){});}catch(e){}
  window.addEventListener("scroll",function(){
    if(window.scrollX||window.scrollY){window.scrollTo(0,0);postHeight();}
  });
  var __ins=false,__hl=null,__hlOutline="",__hlOffset="",__hlStyle=null;
  function __clear(){
    if(!__hl)return;
    __hl.style.outline=__hlOutline||"";
    __hl.style.outlineOffset=__hlOffset||"";
    __hl=null;
  }
  // The element's markup as the page has it: the highlight is taken off a copy.
  function __asIs(el){
    var copy=el.cloneNode(true);
    if(__hl&&el.contains(__hl)){
      var twin=copy,path=[];
      for(var n=__hl;n!==el;n=n.parentNode){path.unshift(Array.prototype.indexOf.call(n.parentNode.childNodes,n));}
      path.forEach(function(i){twin=twin.childNodes[i];});
      if(__hlStyle===null){twin.removeAttribute("style");}else{twin.setAttribute("style",__hlStyle);}
    }
    return copy.outerHTML||"";
  }
  window.__setInspect=function(on){
    __ins=!!on;
    document.body.style.cursor=__ins?"crosshair":"";
    if(!__ins){__clear();}
  };
  function __cls(el){
    var c=el.className;
    if(c&&typeof c==="object"&&"baseVal" in c){c=c.baseVal;}
    return typeof c==="string"?c:"";
  }
  function __sel(el){
    var steps=[];
    while(el&&el.nodeType===1&&el!==document.body&&steps.length<5){
      var step=el.tagName.toLowerCase();
      if(el.id){steps.unshift(step+"#"+el.id);break;}
      var names=__cls(el).trim().split(/\s+/).filter(Boolean).slice(0,2);
      if(names.length){step+="."+names.join(".");}
      var n=1,sib=el.previousElementSibling;
      while(sib){if(sib.tagName===el.tagName){n++;}sib=sib.previousElementSibling;}
      steps.unshift(step+":nth-of-type("+n+")");
      el=el.parentElement;
    }
    return steps.join(" > ");
  }
  // On a move too: the element a pointer rested on while inspect came on has had its mouseover.
  function __mark(e){
    if(!__ins||e.target===__hl)return;
    __clear();
    __hl=e.target;
    __hlOutline=__hl.style.outline;
    __hlOffset=__hl.style.outlineOffset;
    __hlStyle=__hl.getAttribute("style");
    __hl.style.outline="2px solid #2dd4bf";
    __hl.style.outlineOffset="-1px";
  }
  document.addEventListener("mouseover",__mark,true);
  document.addEventListener("mousemove",__mark,true);
  document.addEventListener("mouseout",function(){if(__ins){__clear();}},true);
  document.addEventListener("click",function(e){
    if(!__ins)return;
    e.preventDefault();
    e.stopPropagation();
    var el=e.target;
    post({type:"inspect-pick",info:{
      tag:el.tagName.toLowerCase(),
      text:(el.textContent||"").replace(/\s+/g," ").trim().slice(0,140),
      cls:__cls(el).slice(0,180),
      selector:__sel(el),
      html:__asIs(el).replace(/\s+/g," ").slice(0,520)
    }});
  },true);
  window.__captureShot=function(){
    function done(url,err){post({type:"shot-result",dataUrl:url||null,error:err||null});}
    if(!window.htmlToImage){done(null,"capture runtime missing");return;}
    var PLACEHOLDER="data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNsbGz8DwAFGgJ+f8DqYwAAAABJRU5ErkJggg==";
    var ready=(document.fonts&&document.fonts.ready)||Promise.resolve();
    ready.then(function(){return new Promise(function(r){setTimeout(r,400);});}).then(function(){
      // At the page's own size: by itself html-to-image shrinks a picture past 16,384 rows to that height.
      return window.htmlToImage.toPng(document.body,{pixelRatio:1,skipAutoScale:true,backgroundColor:"@SURFACE@",skipFonts:true,fontEmbedCSS:@FACES@,imagePlaceholder:PLACEHOLDER});
    }).then(function(url){
      // A canvas the browser cannot hold (past 65,535 rows) gives an empty data URL, not an error.
      if(url.indexOf("data:image/png")===0){done(url,null);return;}
      var b=document.body;
      done(null,"the browser's canvas cannot hold a picture of the page at "+b.clientWidth+"\u00d7"+b.clientHeight);
    },function(e){done(null,String((e&&e.message)||e));});
  };
}catch(e){
  show(libNote+((e&&e.stack)||e));
  postHeight();
}
})();)JS";

} // namespace

// `transparent` changes only the rule for html and body; the loader and the capture keep
// theme.surface. `building` makes the script hide the root until there is content to animate in,
// and after 40 frames without any it shows the root again.
QString html(const QString& code, int refreshKey, const BrisentaTheme& theme, bool building,
             const std::optional<QString>& library, bool transparent)
{
    const QString background = transparent ? QStringLiteral("transparent") : theme.surface;
    // Placeholders are found in the template first and filled from the last, so no inserted text is searched.
    const QString tmpl = QString::fromUtf8(pageScript);
    // The entries must stand in the order their placeholders have in pageScript, because the loop
    // below relies on it. An absent library becomes the bare word null, which the script's if(LIB)
    // skips. theme.surface goes in as it is: the template already has quotes around @SURFACE@, and
    // embedded is for places without them.
    const std::array<std::pair<QString, QString>, 5> values {{
        {QStringLiteral("@BUILD@"), building ? QStringLiteral("true") : QStringLiteral("false")},
        {QStringLiteral("@LIBRARY@"), library ? embedded(*library) : QStringLiteral("null")},
        {QStringLiteral("@CODE@"), embedded(code)},
        {QStringLiteral("@SURFACE@"), theme.surface},
        {QStringLiteral("@FACES@"), embedded(theme.fontFacesCSS())},
    }};
    QString script = tmpl;
    // Positions come from tmpl, so they hold only while everything before them is untouched. In
    // a@X@b@Y@ the second placeholder is at 5; filling the first with ten characters would move it
    // to 12 while tmpl still says 5. indexOf finds the first hit, so a placeholder may occur only
    // once.
    for (auto value = values.rbegin(); value != values.rend(); ++value)
        script.replace(tmpl.indexOf(value->first), value->first.size(), value->second);

    QString page;
    // The doctype keeps the page in standards mode. In quirks mode the body's scrollHeight is at
    // least the viewport's height, so postHeight could never report a page shorter than its frame.
    page += QStringLiteral("<!doctype html>\n<html>\n<head>\n");
    page += QStringLiteral("<!-- refresh:") + QString::number(refreshKey) + QStringLiteral(" -->\n");
    page += QStringLiteral("<meta charset=\"utf-8\"/>\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n");
    page += theme.fontLinks() + QLatin1Char('\n');
    // Tailwind's script creates the global object that a configuration is assigned to, so it has
    // to load before the theme's configuration script.
    page += QStringLiteral("<script src=\"") + tailwindScript + QStringLiteral("\"></script>\n");
    page += theme.tailwindConfigScript() + QLatin1Char('\n');
    // React comes before ReactDOM, whose UMD build reads the global React as it loads. Plain
    // script elements run in document order, so when the inline script starts, each global is
    // either there or has failed to load, and a simple test of window.Babel or window.React is
    // enough. crossorigin lets the error handler see a real message instead of "Script error.".
    for (const QString& url : {reactScript, reactDOMScript, babelScript, htmlToImageScript})
        page += QStringLiteral("<script crossorigin src=\"") + url + QStringLiteral("\"></script>\n");
    page += QStringLiteral("<style>\n");
    // The same faces also go to the capture as fontEmbedCSS. Here they are raw CSS, so they must
    // not pass through embedded.
    if (const QString faces = theme.fontFacesCSS(); !faces.isEmpty())
        page += QStringLiteral("  ") + faces + QLatin1Char('\n');
    // Without margin:0 the browser's default 8px on each side would lie outside the body's
    // scrollHeight, and the posted height would come out 16px short. The font families are joined
    // as they are, so a name that needs CSS quotes must already carry them.
    page += QStringLiteral("  html,body{margin:0;background:") + background
        + QStringLiteral(";color:#0f172a;font-family:") + theme.fontSans.join(QLatin1Char(','))
        + QStringLiteral(";\n  -webkit-font-smoothing:antialiased;-moz-osx-font-smoothing:grayscale;"
                         "text-rendering:optimizeLegibility}\n");
    // With a real 100vh, a page of one screen plus a 100px footer would report 860 in a 760 frame,
    // then 960 once the frame had grown to 860, and so on. Fixed at 760 it stays at 860.
    // !important is needed because Tailwind adds its own rules of equal specificity at run time.
    page += QStringLiteral(
        "  *{ -webkit-tap-highlight-color:transparent }\n"
        "  /* The frame is sized to its content, so a full-viewport height would be circular: one screen is 760px. */\n"
        "  .min-h-screen{min-height:760px!important}\n"
        "  .h-screen{height:760px!important}\n");
    page += QStringLiteral("  #ld{position:fixed;inset:0;display:flex;align-items:center;justify-content:center;"
                           "background:")
        + theme.surface + QStringLiteral(";z-index:9}\n");
    page += QStringLiteral(
        "  #ld i{width:26px;height:26px;border-radius:50%;border:2.5px solid rgba(120,130,150,.18);"
        "border-top-color:rgba(120,130,150,.6);animation:ldspin .7s linear infinite}\n"
        "  @keyframes ldspin{to{transform:rotate(360deg)}}\n"
        "  @media (prefers-reduced-motion:reduce){#ld i{animation:none}}\n"
        "  #err{display:none;white-space:pre-wrap;margin:0;padding:16px;font:12px/1.6 ui-monospace,SFMono-Regular,"
        "monospace;color:#b42318;background:#fff5f5;border-left:3px solid #f04438}\n");
    page += QStringLiteral("</style>\n</head>\n<body>\n");
    // These elements must precede the script, which looks them up by id as soon as it is parsed.
    // The root has to start without a child element, since its first one is the signal that the
    // artboard has rendered. The error box is in normal flow, so a posted height includes it.
    page += QStringLiteral("<div id=\"ld\"><i></i></div>\n<div id=\"root\"></div>\n<pre id=\"err\"></pre>\n");
    page += QStringLiteral("<script>\n") + script + QStringLiteral("\n</script>\n</body>\n</html>\n");
    return page;
}

} // namespace mirovanti::BrisentaPreviewShell
