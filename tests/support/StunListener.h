#pragma once

// A loopback UDP port standing in for a STUN server off the machine, and an
// artboard that asks WebRTC to reach it directly, through frames it makes by
// script (one reached by its element, one by the window's index, one whose
// own document runs the call) and reports what each found.

#include <QHostAddress>
#include <QString>
#include <QUdpSocket>

namespace mirovanti::test {

struct StunListener {
    QUdpSocket socket;
    StunListener() { socket.bind(QHostAddress::LocalHost, 0); }
    quint16 port() const { return socket.localPort(); }

    // The artboard: `window.__rtc` reads "absent absent absent" and `window.__inner` "absent" when no way
    // reached a constructor.
    QString board() const
    {
        return QStringLiteral(R"TSX(import { useEffect } from "react";
export default function Home() {
  useEffect(() => {
    const ice = { iceServers: [{ urls: "stun:127.0.0.1:@PORT@" }] };
    const open = (win) => {
      const Peer = win && (win.RTCPeerConnection || win.webkitRTCPeerConnection);
      if (!Peer) return "absent";
      try {
        const peer = new Peer(ice);
        peer.createDataChannel("probe");
        peer.createOffer().then((offer) => peer.setLocalDescription(offer));
        return "opened";
      } catch (e) {
        return "failed";
      }
    };
    const direct = open(window);
    const made = document.createElement("iframe");
    document.body.appendChild(made);
    const byElement = open(made.contentWindow);
    document.body.appendChild(document.createElement("iframe"));
    const byIndex = open(window[window.length - 1]);
    window.__inner = "pending";
    window.addEventListener("message", (e) => { if (e.data && e.data.rtc) window.__inner = e.data.rtc; });
    const own = document.createElement("iframe");
    own.srcdoc = "<script>var P=window.RTCPeerConnection||window.webkitRTCPeerConnection;var r='absent';"
      + "if(P){try{var p=new P({iceServers:[{urls:'stun:127.0.0.1:@PORT@'}]});p.createDataChannel('x');"
      + "p.createOffer().then(function(o){p.setLocalDescription(o);});r='opened';}catch(e){r='failed';}}"
      + "parent.postMessage({rtc:r},'*');<\/script>";
    document.body.appendChild(own);
    window.__rtc = [direct, byElement, byIndex].join(" ");
  }, []);
  return <div style={{ height: 200, background: "rgb(12, 34, 56)" }}>Peers</div>;
}
)TSX")
            .replace(QStringLiteral("@PORT@"), QString::number(port()));
    }
};

} // namespace mirovanti::test
