#!/usr/bin/env python3
"""A loopback stand-in for the model APIs the real agent CLIs call.

Usage: model_api_standin.py SCRIPT.json RECORD.jsonl
Prints the port it listens on (127.0.0.1) as its first line.

SCRIPT.json is a list of replies handed out in order to the conversation
requests (those that carry tools); replies marked "bare": true go, in order,
to the requests that carry none, and every other request gets a short text.
A reply is {"text": "..."} or {"tool": {"name": "...", "input": {...}}},
optionally with "delay": seconds before the stream starts and "chunk_delay".
A text reply with "cut_after": N streams only its first N characters and then
drops the connection without ending the message. {"status": 500} (or 429,
with "retry_after": seconds) answers with that HTTP error instead. "times": N
hands the same reply to N requests in a row (-1: to every further one). A
reply with "for": TEXT goes only to requests whose body holds TEXT (where
several conversations share the stand-in, the folder of one); a request no
reply is for gets that short text.
Every request is appended to RECORD.jsonl as {"method", "path", "body",
"auth", "credential"} (a GET with an empty body), where "auth" names the credential header it carried
("x-api-key", "authorization") or is null, and "credential" is that header's
value.
"""
import json
import socket
import sys
import threading
import time
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

script = json.load(open(sys.argv[1]))
record_path = sys.argv[2]
lock = threading.Lock()
tool_replies = [reply for reply in script if not reply.get("bare")]
bare_replies = [reply for reply in script if reply.get("bare")]


def take(replies, body, fallback):
    text = json.dumps(body, ensure_ascii=False)
    at = next((i for i, reply in enumerate(replies) if reply.get("for", "") in text), None)
    if at is None:
        return fallback
    reply = replies[at]
    times = reply.get("times", 1)
    if times > 0:
        reply["times"] = times - 1
        if times == 1:
            replies.pop(at)
    return reply


def take_reply(body):
    with lock:
        if not body.get("tools"):
            return take(bare_replies, body, {"text": "ok"})
        return take(tool_replies, body, {"text": "(no more scripted replies)"})


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, body):
        auth = next((h for h in ("x-api-key", "authorization") if self.headers.get(h)), None)
        with lock, open(record_path, "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path, "body": body, "auth": auth,
                                "credential": self.headers.get(auth) if auth else None}) + "\n")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length else b""
        try:
            body = json.loads(raw or b"{}")
        except ValueError:
            body = {"unparsed": raw.decode("utf-8", "replace")}
        self.record(body)
        return body

    def send_json(self, value, status=200):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def send_error(self, status, retry_after):
        kind = "rate_limit_error" if status == 429 else "api_error"
        message = "Rate limited" if status == 429 else "Internal server error"
        data = json.dumps({"type": "error", "error": {"type": kind, "message": message}}).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        if retry_after is not None:
            self.send_header("retry-after", str(retry_after))
        self.end_headers()
        self.wfile.write(data)

    def start_events(self):
        self.send_response(200)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        self.send_header("Connection", "close")
        self.end_headers()
        self.close_connection = True

    def event(self, name, data, pause=0.0):
        self.wfile.write(f"event: {name}\ndata: {json.dumps(data)}\n\n".encode())
        self.wfile.flush()
        if pause:
            time.sleep(pause)

    def do_GET(self):
        self.record({})
        self.send_json({})

    def do_HEAD(self):
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        body = self.read_body()
        path = self.path.split("?")[0]
        try:
            if path.endswith("/v1/messages"):
                self.messages_api(body)
            elif path.endswith("/v1/responses"):
                self.responses_api(body)
            else:
                self.send_json({})
        except (BrokenPipeError, ConnectionResetError):
            pass

    # Anthropic Messages API.
    def messages_api(self, body):
        reply = take_reply(body)
        time.sleep(reply.get("delay", 0))
        if "status" in reply:
            self.send_error(reply["status"], reply.get("retry_after"))
            return
        model = body.get("model", "stand-in")
        message_id = "msg_" + uuid.uuid4().hex[:24]
        usage = {"input_tokens": 10, "output_tokens": 5}
        if "tool" in reply:
            block = {"type": "tool_use", "id": "toolu_" + uuid.uuid4().hex[:24],
                     "name": reply["tool"]["name"], "input": reply["tool"]["input"]}
            stop = "tool_use"
        else:
            block = {"type": "text", "text": reply["text"]}
            stop = "end_turn"
        if not body.get("stream"):
            self.send_json({"id": message_id, "type": "message", "role": "assistant", "model": model,
                            "content": [block], "stop_reason": stop, "stop_sequence": None, "usage": usage})
            return
        pause = reply.get("chunk_delay", 0)
        self.start_events()
        self.event("message_start", {"type": "message_start", "message": {
            "id": message_id, "type": "message", "role": "assistant", "model": model, "content": [],
            "stop_reason": None, "stop_sequence": None, "usage": {"input_tokens": 10, "output_tokens": 1}}})
        if block["type"] == "text":
            self.event("content_block_start", {"type": "content_block_start", "index": 0,
                                               "content_block": {"type": "text", "text": ""}})
            text = block["text"]
            cut = reply.get("cut_after")
            if cut is not None:
                # Half an answer, then the connection drops mid-message.
                self.event("content_block_delta", {"type": "content_block_delta", "index": 0,
                                                   "delta": {"type": "text_delta", "text": text[:cut]}})
                self.connection.shutdown(socket.SHUT_RDWR)
                return
            for piece in [text[i:i + 16] for i in range(0, len(text), 16)] or [""]:
                self.event("content_block_delta", {"type": "content_block_delta", "index": 0,
                                                   "delta": {"type": "text_delta", "text": piece}}, pause)
        else:
            self.event("content_block_start", {"type": "content_block_start", "index": 0, "content_block": {
                "type": "tool_use", "id": block["id"], "name": block["name"], "input": {}}})
            self.event("content_block_delta", {"type": "content_block_delta", "index": 0, "delta": {
                "type": "input_json_delta", "partial_json": json.dumps(block["input"])}}, pause)
        self.event("content_block_stop", {"type": "content_block_stop", "index": 0})
        self.event("message_delta", {"type": "message_delta", "delta": {"stop_reason": stop, "stop_sequence": None},
                                     "usage": {"output_tokens": 5}})
        self.event("message_stop", {"type": "message_stop"})

    # OpenAI Responses API.
    def responses_api(self, body):
        reply = take_reply(body)
        time.sleep(reply.get("delay", 0))
        if "status" in reply:
            self.send_error(reply["status"], reply.get("retry_after"))
            return
        response_id = "resp_" + uuid.uuid4().hex[:24]
        if "tool" in reply:
            item = {"type": "function_call", "id": "fc_" + uuid.uuid4().hex[:24],
                    "call_id": "call_" + uuid.uuid4().hex[:24], "name": reply["tool"]["name"],
                    "arguments": json.dumps(reply["tool"]["input"]), "status": "completed"}
        else:
            item = {"type": "message", "id": "msg_" + uuid.uuid4().hex[:24], "role": "assistant",
                    "status": "completed", "content": [{"type": "output_text", "text": reply["text"],
                                                        "annotations": []}]}
        response = {"id": response_id, "object": "response", "status": "in_progress",
                    "model": body.get("model", "stand-in"), "output": []}
        self.start_events()
        self.event("response.created", {"type": "response.created", "response": response})
        self.event("response.output_item.added", {"type": "response.output_item.added", "output_index": 0,
                                                  "item": dict(item, status="in_progress")})
        if item["type"] == "message" and reply.get("cut_after") is not None:
            self.event("response.output_text.delta", {"type": "response.output_text.delta", "output_index": 0,
                                                      "content_index": 0, "item_id": item["id"],
                                                      "delta": reply["text"][:reply["cut_after"]]})
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        if item["type"] == "message":
            self.event("response.output_text.delta", {"type": "response.output_text.delta", "output_index": 0,
                                                      "content_index": 0, "item_id": item["id"],
                                                      "delta": reply["text"]})
        self.event("response.output_item.done", {"type": "response.output_item.done", "output_index": 0,
                                                 "item": item})
        done = dict(response, status="completed", output=[item], usage={
            "input_tokens": 10, "input_tokens_details": {"cached_tokens": 0}, "output_tokens": 5,
            "output_tokens_details": {"reasoning_tokens": 0}, "total_tokens": 15})
        self.event("response.completed", {"type": "response.completed", "response": done})


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
