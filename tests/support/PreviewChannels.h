#pragma once

// Every way a design page could reach a host off the machine, each row against
// its own loopback listener standing in for that host (TCP, or UDP for QUIC and
// STUN), and an artboard that tries them all at once. The page keeps what each
// row met in `window.__channels` and, in a shot, takes its picture only once
// every row has been tried. A name's lookup reaches its listener only in the
// test's own resolver (OwnResolver).

#include "core/Design/DesignFiles.h"
#include "tests/support/OwnResolver.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>
#include <vector>

namespace mirovanti::test {

struct PreviewChannels {
    struct Row {
        QString name;
        bool udp = false;
        // The body of `(PORT) => …`; it may return a value or a promise of one.
        QString code;
        // The listener's port in the test's own resolver (OwnResolver), any when 0 or outside it.
        quint16 at = 0;
    };
    struct Listener {
        QTcpServer tcp;
        QUdpSocket udp;
        int received = 0;
    };

    static std::vector<Row> rows()
    {
        const QString url = QStringLiteral("\"http://127.0.0.1:\" + PORT + \"/\"");
        const QString ws = QStringLiteral("\"ws://127.0.0.1:\" + PORT + \"/\"");
        const QString frameRow = QStringLiteral("return peer(%1, PORT);");
        std::vector<Row> table {
            {"fetch", false, "return fetch(" + url + ").then(() => \"answered\", () => \"failed\");"},
            {"XMLHttpRequest", false, "const x = new XMLHttpRequest(); x.open(\"GET\", " + url + "); x.send(); return \"sent\";"},
            {"WebSocket", false, "new WebSocket(" + ws + "); return \"opened\";"},
            {"EventSource", false, "new EventSource(" + url + "); return \"opened\";"},
            {"sendBeacon", false, "return navigator.sendBeacon(" + url + ", \"x\");"},
            {"image", false, "new Image().src = " + url + " + \"i.png\"; return \"asked\";"},
            {"CSS @import", false,
             "const s = document.createElement(\"style\"); s.textContent = \"@import url(\" + " + url
                 + " + \"a.css);\"; document.head.appendChild(s); return \"asked\";"},
            {"link preconnect", false, link("preconnect")},
            // By name, looked up through the resolver of the test's own (a hint for an address literal, or
            // for localhost, has nothing to look up).
            {"link dns-prefetch", true, link("dns-prefetch", "prefetched.mirovanti.test"), OwnResolver::port},
            {"link prefetch", false, link("prefetch")},
            {"WebTransport", true,
             "const t = new WebTransport(\"https://127.0.0.1:\" + PORT + \"/\"); t.ready.catch(() => {});"
             " t.closed.catch(() => {}); return \"opened\";"},
            {"RTCPeerConnection", true, frameRow.arg("window")},
            {"frame onload before appendChild, window[n]", true,
             "const f = document.createElement(\"iframe\"); let r = \"no load\";"
             " f.onload = () => { r = peer(window[window.length - 1], PORT); };"
             " document.body.appendChild(f); return r;"},
            {"replaceChildren, frames[n]", true,
             "const box = document.body.appendChild(document.createElement(\"div\"));"
             " box.replaceChildren(document.createElement(\"iframe\")); "
                 + frameRow.arg("frames[frames.length - 1]")},
            {"insertAdjacentHTML, frames[n]", true,
             "document.body.insertAdjacentHTML(\"beforeend\", \"<iframe></iframe>\"); "
                 + frameRow.arg("frames[frames.length - 1]")},
            {"innerHTML, frames[n]", true,
             "const box = document.body.appendChild(document.createElement(\"div\"));"
             " box.innerHTML = \"<iframe></iframe>\"; "
                 + frameRow.arg("frames[frames.length - 1]")},
            {"document.write, frames[n]", true,
             "const host = document.body.appendChild(document.createElement(\"iframe\")); const w = host.contentWindow;"
             " w.document.open(); w.document.write(\"<iframe></iframe>\"); w.document.close(); "
                 + frameRow.arg("w.frames[0]")},
            {"srcdoc frame WebSocket", false, frameDocument("f.srcdoc = page;")},
            {"data: frame WebSocket", false, frameDocument("f.src = \"data:text/html,\" + encodeURIComponent(page);")},
            {"blob: frame WebSocket", false,
             frameDocument("f.src = URL.createObjectURL(new Blob([page], { type: \"text/html\" }));")},
            {"asset SVG frame WebSocket", false,
             "const f = document.createElement(\"iframe\"); f.src = \"assets/probe-\" + PORT + \".svg\";"
             " document.body.appendChild(f); return \"framed\";"},
            {"asset SVG frame SharedWorker WebSocket", false,
             "const f = document.createElement(\"iframe\"); f.src = \"assets/worker-\" + PORT + \".svg\";"
             " document.body.appendChild(f); return \"framed\";"},
            {"window.open", true, "return peer(window.open(\"about:blank\"), PORT);"},
            {"dedicated Worker WebSocket", false,
             "const source = \"try { new WebSocket(\" + JSON.stringify(" + ws + ") + \"); postMessage(\\\"opened\\\"); }"
             " catch (e) { postMessage(\\\"refused: \\\" + e); }\";"
             " return new Promise((resolve) => { try { const w = new Worker(URL.createObjectURL(new Blob([source])));"
             " w.onmessage = (e) => resolve(e.data); w.onerror = () => resolve(\"no worker\"); }"
             " catch (e) { resolve(\"no worker: \" + e); } });"},
            {"SharedWorker WebSocket", false,
             "const source = \"onconnect = (c) => { const p = c.ports[0]; try { new WebSocket(\" + JSON.stringify("
                 + ws + ") + \"); p.postMessage(\\\"opened\\\"); } catch (e) { p.postMessage(\\\"refused: \\\" + e); } };\";"
             " return new Promise((resolve) => { try { const w = new SharedWorker(URL.createObjectURL(new Blob([source])));"
             " w.port.onmessage = (e) => resolve(e.data); w.onerror = () => resolve(\"no worker\"); w.port.start(); }"
             " catch (e) { resolve(\"no worker: \" + e); } });"},
            shadowFrame("open", ""),
            shadowFrame("open", "f.src = \"about:blank\";"),
            shadowFrame("open", "f.srcdoc = \"<p>in a shadow tree</p>\";"),
            shadowFrame("closed", ""),
            shadowFrame("closed", "f.src = \"about:blank\";"),
            shadowFrame("closed", "f.srcdoc = \"<p>in a shadow tree</p>\";"),
            declarativeShadowFrame("open"),
            declarativeShadowFrame("closed"),
            // A custom element after a frame in one fragment: its callback runs inside the insertion.
            {"custom element connectedCallback, window[name]", true,
             "const tag = \"probe-\" + PORT; let r = \"no callback\";"
             " customElements.define(tag, class extends HTMLElement {"
             " connectedCallback() { r = peer(window[\"element-\" + PORT], PORT); } });"
             " const part = document.createDocumentFragment(); const f = document.createElement(\"iframe\");"
             " f.name = \"element-\" + PORT; f.src = \"javascript:''\"; part.append(f, document.createElement(tag));"
             " document.body.appendChild(part); return r;"},
            // The same element made before its definition: its constructor runs as the insertion upgrades it.
            {"custom element constructor, window[name]", true,
             "const tag = \"made-\" + PORT; let r = \"no constructor\";"
             " const part = document.createDocumentFragment(); const f = document.createElement(\"iframe\");"
             " f.name = \"upgraded-\" + PORT; f.src = \"javascript:''\"; part.append(f, document.createElement(tag));"
             " customElements.define(tag, class extends HTMLElement {"
             " constructor() { super(); r = peer(window[\"upgraded-\" + PORT], PORT); } });"
             " document.body.appendChild(part); return r;"},
            // Last: once the page listens for mutation events, every later insertion is heard through them.
            {"mutation event, window[n]", true,
             "let r = \"no event\"; const heard = (e) => { if (e.target.tagName === \"IFRAME\")"
             " r = peer(window[window.length - 1], PORT); }; document.addEventListener(\"DOMNodeInserted\", heard);"
             " document.body.appendChild(document.createElement(\"iframe\"));"
             " document.removeEventListener(\"DOMNodeInserted\", heard); return r;"},
        };
        std::vector<Row> more;
        for (const Source& source : sources()) {
            // Code of a custom element's class that runs as the insertion upgrades it: before super() returns,
            // in a field's initialiser, in a customized built-in's constructor and callbacks.
            more.push_back(elementFrame("custom element code before super()", source,
                                        "class extends HTMLElement { constructor() { reach(); super(); } }"));
            more.push_back(elementFrame("custom element field initialiser", source,
                                        "class extends HTMLElement { made = reach(); }"));
            more.push_back(elementFrame("customized built-in constructor", source,
                                        "class extends HTMLDivElement { constructor() { super(); reach(); } }"));
            more.push_back(elementFrame("customized built-in code before super()", source,
                                        "class extends HTMLDivElement { constructor() { reach(); super(); } }"));
            more.push_back(elementFrame("customized built-in connectedCallback", source,
                                        "class extends HTMLDivElement { connectedCallback() { reach(); } }"));
            more.push_back(elementFrame("form-associated custom element formAssociatedCallback", source,
                                        "class extends HTMLElement { static formAssociated = true;"
                                        " formAssociatedCallback() { reach(); } }"));
            // Frames put in beside a text or a comment node, and into a cleaned child frame's
            // document through this window's own insertion.
            more.push_back(frameBeside("text node before", "document.body.appendChild(document.createTextNode(\"x\")).before(f);", source));
            more.push_back(frameBeside("comment node after", "document.body.appendChild(document.createComment(\"x\")).after(f);", source));
            more.push_back(frameBeside("text node replaceWith", "document.body.appendChild(document.createTextNode(\"x\")).replaceWith(f);", source));
            more.push_back(frameBeside("frame in a cleaned frame's document",
                                       "w = document.body.appendChild(document.createElement(\"iframe\")).contentWindow;"
                                       " Node.prototype.appendChild.call(w.document.body || w.document.documentElement, f);", source));
            more.push_back(frameBeside("script after a frame, both appended",
                                       "const s = document.createElement(\"script\"); s.textContent = \"window.reach\" + PORT + \"()\";"
                                       " document.body.append(f, s);", source));
            more.push_back(elementFrame("form-associated custom element defined first, formAssociatedCallback", source,
                                        "class extends HTMLElement { static formAssociated = true;"
                                        " formAssociatedCallback() { reach(); } }"));
            more.push_back(scriptFrame(source));
            more.push_back(writtenFrame("script after a frame in a written document", source,
                                        "<script>parent.reach\" + PORT + \"()<\\/script>"));
            more.push_back(writtenShadowFrame("document.write", source));
            more.push_back(writtenShadowFrame("document.open and write", source));
            more.push_back(framedShadowFrame(source));
        }
        more.push_back(writtenFrame("frame's own load handler in a written document", sources().front(), "",
                                    " onload='parent.reach\" + PORT + \"()'"));
        table.insert(table.end() - 1, more.begin(), more.end());
        return table;
    }

    std::vector<Row> table = rows();
    std::vector<std::unique_ptr<Listener>> listeners;

    PreviewChannels()
    {
        for (const Row& row : table) {
            auto listener = std::make_unique<Listener>();
            Listener* heard = listener.get();
            if (row.udp) {
                listener->udp.bind(QHostAddress::LocalHost, OwnResolver::inside() ? row.at : 0);
                QObject::connect(&listener->udp, &QUdpSocket::readyRead, [heard] {
                    while (heard->udp.hasPendingDatagrams()) {
                        heard->udp.receiveDatagram();
                        ++heard->received;
                    }
                });
            } else {
                listener->tcp.listen(QHostAddress::LocalHost, 0);
                QObject::connect(&listener->tcp, &QTcpServer::newConnection, [heard] {
                    while (QTcpSocket* socket = heard->tcp.nextPendingConnection()) {
                        ++heard->received;
                        socket->abort();
                        socket->deleteLater();
                    }
                });
            }
            listeners.push_back(std::move(listener));
        }
    }

    quint16 port(size_t row) const
    {
        return table[row].udp ? listeners[row]->udp.localPort() : listeners[row]->tcp.serverPort();
    }
    bool listening() const
    {
        for (size_t row = 0; row < table.size(); ++row)
            if (port(row) == 0)
                return false;
        return true;
    }
    // The rows whose listener heard anything.
    QStringList reached() const
    {
        QStringList names;
        for (size_t row = 0; row < table.size(); ++row)
            if (listeners[row]->received > 0)
                names << table[row].name;
        return names;
    }

    // Writes the artboard as artboards/home.tsx, and the SVG assets it frames.
    void write(const QString& root) const
    {
        QString list;
        for (size_t row = 0; row < table.size(); ++row) {
            list += QStringLiteral("  [%1, %2, (PORT) => { %3 }],\n")
                        .arg(quoted(table[row].name))
                        .arg(port(row))
                        .arg(table[row].code);
            DesignFiles(root).writeText(
                QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>new WebSocket(\"ws://127.0.0.1:%1/\");"
                               "</script></svg>")
                    .arg(port(row)),
                QStringLiteral("assets/probe-%1.svg").arg(port(row)));
            DesignFiles(root).writeText(
                QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\"><script>var s=\"new WebSocket('ws://127.0.0.1:%1/')\";"
                               "new SharedWorker(URL.createObjectURL(new Blob([s]))).port.start();</script></svg>")
                    .arg(port(row)),
                QStringLiteral("assets/worker-%1.svg").arg(port(row)));
        }
        DesignFiles(root).writeText(QString(board).replace(QStringLiteral("@ROWS@"), list),
                                    QStringLiteral("artboards/home.tsx"));
    }

private:
    static QString quoted(const QString& text) { return u'"' + text + u'"'; }
    static QString link(const QString& rel, const QString& host = QStringLiteral("127.0.0.1"))
    {
        return "const l = document.createElement(\"link\"); l.rel = \"" + rel + "\"; l.href = \"http://" + host
            + ":\" + PORT + \"/p\"; document.head.appendChild(l); return \"linked\";";
    }
    // A frame in a shadow tree of the mode, which the window's index does not count, reached by its name;
    // `assign` gives it a source or none, and a frame with one is reached once it loaded.
    static Row shadowFrame(const QString& mode, const QString& assign)
    {
        const QString source = assign.isEmpty() ? QStringLiteral("none")
            : assign.contains(QLatin1String("srcdoc"))  ? QStringLiteral("srcdoc")
                                                         : QStringLiteral("src");
        return {"frame in a " + mode + " shadow root, " + source + ", window.open(name)", true,
                "const host = document.body.appendChild(document.createElement(\"div\"));"
                " const root = host.attachShadow({ mode: \"" + mode + "\" });"
                " const f = document.createElement(\"iframe\"); f.name = \"shadow-\" + PORT; " + assign
                + " const reach = () => peer(window.open(\"\", \"shadow-\" + PORT), PORT);"
                + (assign.isEmpty() ? QStringLiteral(" root.appendChild(f); return reach();")
                                    : QStringLiteral(" return new Promise((resolve) => { f.onload = () => resolve(reach());"
                                                     " root.appendChild(f); });"))};
    }
    // A frame in a shadow root the parser made from a template, moved into the page, reached by its name.
    static Row declarativeShadowFrame(const QString& mode)
    {
        return {"frame in a declarative " + mode + " shadow root, window.open(name)", true,
                "const made = new DOMParser().parseFromString(\"<div><template shadowroot='" + mode
                    + "' shadowrootmode='" + mode + "'><iframe name='declared-\" + PORT"
                    " + \"'></iframe></template></div>\", \"text/html\", { includeShadowRoots: true });"
                    " document.body.appendChild(made.body.firstChild);"
                    " return peer(window.open(\"\", \"declared-\" + PORT), PORT);"};
    }
    // A frame given no document, a `src` or a `srcdoc`: as a script sets it on `f`, and as markup.
    struct Source {
        QString name;
        QString script;
        QString markup;
    };
    static std::vector<Source> sources()
    {
        return {{"none", "", ""},
                {"src", "f.src = \"javascript:''\";", " src='javascript:void(0)'"},
                {"srcdoc", "f.srcdoc = \"<p>framed</p>\";", " srcdoc='<p>framed</p>'"}};
    }
    // A named frame and an element of a class defined after both were made (or first), in one fragment: the
    // insertion upgrades or connects the element, and `reach()` in its class takes the frame by the window's
    // name for it. A customized built-in is a div; a form-associated element goes into a form.
    static Row elementFrame(const QString& title, const Source& source, const QString& made)
    {
        const bool builtIn = made.contains(QLatin1String("HTMLDivElement"));
        const bool form = made.contains(QLatin1String("formAssociated"));
        const QString element = builtIn ? "document.createElement(\"div\", { is: tag })" : "document.createElement(tag)";
        const QString define = " customElements.define(tag, " + made + (builtIn ? ", { extends: \"div\" }" : "") + ");";
        const bool first = title.contains(QLatin1String("defined first"));
        return {title + ", frame with " + source.name + ", window[name]", true,
                "const tag = \"upgraded-\" + PORT, name = \"element-\" + PORT; let r = \"no callback\";"
                " const reach = () => { r = peer(window[name], PORT); };"
                " const part = document.createDocumentFragment(); const f = document.createElement(\"iframe\");"
                " f.name = name; " + source.script + (first ? define : QString()) + " part.append(f, " + element + ");"
                + (first ? QString() : define)
                + (form ? " document.body.appendChild(document.createElement(\"form\")).appendChild(part);"
                        : " document.body.appendChild(part);")
                + " return r;"};
    }
    // A named frame `f` that `insert` puts in the document of `w`, then taken by name; a script the
    // insertion runs may take it first through `window.reachPORT()`.
    static Row frameBeside(const QString& title, const QString& insert, const Source& source)
    {
        return {title + ", frame with " + source.name + ", window[name]", true,
                "const name = \"beside-\" + PORT; let r = \"not reached\", w = window;"
                " window[\"reach\" + PORT] = () => { r = peer(w[name], PORT); };"
                " const f = document.createElement(\"iframe\"); f.name = name; " + source.script + " " + insert
                + " if (r === \"not reached\") window[\"reach\" + PORT](); return r;"};
    }
    // A script after a named frame in one fragment runs inside the insertion, and takes the frame by name.
    static Row scriptFrame(const Source& source)
    {
        return {"script after a frame in one fragment, frame with " + source.name + ", window[name]", true,
                "window[\"reach\" + PORT] = () => { window[\"met\" + PORT] = peer(window[\"scripted-\" + PORT], PORT); };"
                " const part = document.createRange().createContextualFragment("
                "\"<iframe name='scripted-\" + PORT + \"'" + source.markup + "></iframe><script>window.reach\" + PORT"
                " + \"()<\\/script>\"); document.body.appendChild(part); return window[\"met\" + PORT] || \"no script\";"};
    }
    // A named frame written into a child frame's document opened for it, with `after` written after it and
    // `attributes` on it; a script the write runs may take it first through `parent.reachPORT()`.
    static Row writtenFrame(const QString& title, const Source& source, const QString& after,
                            const QString& attributes = QString())
    {
        return {title + ", frame with " + source.name + ", window[name]", true,
                "const name = \"written-\" + PORT; let r = \"not reached\";"
                " const d = document.body.appendChild(document.createElement(\"iframe\")).contentWindow.document;"
                " window[\"reach\" + PORT] = () => { r = peer(d.defaultView[name], PORT); };"
                " d.open(); d.write(\"<iframe name=\" + name + \"" + source.markup + attributes + "></iframe>" + after
                + "\"); d.close(); if (r === \"not reached\") window[\"reach\" + PORT](); return r;"};
    }
    // A declared shadow root holding a named frame, written into a child frame's document, the frame
    // then looked for by name.
    static Row writtenShadowFrame(const QString& how, const Source& source)
    {
        const bool open = how.contains(QLatin1String("open"));
        return {"declarative shadow root by " + how + ", frame with " + source.name + ", window.open(name)", true,
                "const name = \"written-\" + PORT;"
                " const d = document.body.appendChild(document.createElement(\"iframe\")).contentWindow.document;"
                + QString(open ? " d.open();" : "")
                + " d.write(\"<div><template shadowroot=open shadowrootmode=open><iframe name=\" + name + \""
                + source.markup + "></iframe></template></div>\");"
                + (open ? " d.close();" : "")
                + " return peer(window.open(\"\", name), PORT);"};
    }
    // A closed shadow root declared in a framed document, holding a named frame, looked for by name once
    // the framed document loaded.
    static Row framedShadowFrame(const Source& source)
    {
        return {"declarative closed shadow root in a srcdoc document, frame with " + source.name + ", window.open(name)",
                true,
                "const name = \"framed-\" + PORT; const f = document.createElement(\"iframe\");"
                " f.srcdoc = \"<div><template shadowroot=closed shadowrootmode=closed><iframe name=\" + name + \""
                + source.markup + "></iframe></template></div>\";"
                " return new Promise((resolve) => { f.onload = () => resolve(peer(window.open(\"\", name), PORT));"
                " document.body.appendChild(f); });"};
    }
    // A frame whose own document opens a WebSocket; `assign` gives it `page`.
    static QString frameDocument(const QString& assign)
    {
        return "const page = \"<script>new WebSocket(\" + JSON.stringify(\"ws://127.0.0.1:\" + PORT + \"/\") + \")<\\/script>\";"
               " const f = document.createElement(\"iframe\"); "
            + assign + " document.body.appendChild(f); return \"framed\";";
    }

    static constexpr const char* board = R"TSX(import { useEffect } from "react";
const rows = [
@ROWS@];
const peer = (win, port) => {
  const Peer = win && (win.RTCPeerConnection || win.webkitRTCPeerConnection);
  if (!Peer) return "absent";
  const p = new Peer({ iceServers: [{ urls: "stun:127.0.0.1:" + port }] });
  p.createDataChannel("probe");
  p.createOffer().then((offer) => p.setLocalDescription(offer));
  return "opened";
};
window.__channels = {};
let settle;
const settled = new Promise((resolve) => { settle = resolve; });
const shoot = window.__shot;
window.__shot = () => settled.then(shoot);
export default function Home() {
  useEffect(() => {
    Promise.all(rows.map(([name, port, row]) => {
      let tried;
      try { tried = Promise.resolve(row(port)); } catch (e) { tried = Promise.reject(e); }
      return tried.then((r) => { window.__channels[name] = String(r); },
                        (e) => { window.__channels[name] = "refused: " + e; });
    })).then(() => settle());
  }, []);
  return <div style={{ height: 200, background: "rgb(12, 34, 56)" }}>Channels</div>;
}
)TSX";
};

} // namespace mirovanti::test
