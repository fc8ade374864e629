// The official MCP SDK client against one of our stdio MCP modes: connects,
// lists the tools, optionally calls one ("call") or several in turn
// ("calls", given as an array), and prints what it got as JSON.
//
//   node mcp_sdk_client.mjs <folder holding node_modules> <tool call JSON, array of them, or ""> <command> [args...]
import { createRequire } from "node:module";
import path from "node:path";

const [root, call, command, ...args] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(root), "package.json"));
const { Client } = require("@modelcontextprotocol/sdk/client/index.js");
const { StdioClientTransport } = require("@modelcontextprotocol/sdk/client/stdio.js");

const transport = new StdioClientTransport({ command, args, env: process.env, stderr: "inherit" });
const client = new Client({ name: "mirovanti-tests", version: "1" });
await client.connect(transport);
const out = { server: client.getServerVersion(), instructions: client.getInstructions() };
out.tools = (await client.listTools()).tools;
if (call) {
    const asked = JSON.parse(call);
    if (Array.isArray(asked)) {
        out.calls = [];
        for (const each of asked)
            out.calls.push(await client.callTool(each));
    } else {
        out.call = await client.callTool(asked);
    }
}
await client.close();
console.log(JSON.stringify(out));
