// Connects the official MCP SDK client to one stdio server and reports what
// it saw. Usage: node mcp_client.mjs PLAN.json
//
// PLAN is {"command", "args", "cwd", "calls": [{"name", "arguments"}]}.
// Prints one JSON object: {"serverVersion", "instructions", "capabilities",
// "tools": [{"name", "description", "inputSchema"}], "results": [...]}, where
// each result is the SDK's tool result; exits 1 with the error on stderr when
// anything fails. The script runs beside a node_modules that holds the SDK.
import { readFileSync } from "node:fs";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const plan = JSON.parse(readFileSync(process.argv[2], "utf8"));
const transport = new StdioClientTransport({
  command: plan.command,
  args: plan.args ?? [],
  cwd: plan.cwd,
  env: process.env,
  stderr: "ignore",
});
const client = new Client({ name: "mirovanti-tests", version: "1.0.0" });
try {
  await client.connect(transport);
  const { tools } = await client.listTools();
  const results = [];
  for (const call of plan.calls ?? [])
    results.push(await client.callTool({ name: call.name, arguments: call.arguments ?? {} }));
  process.stdout.write(
    JSON.stringify({
      serverVersion: client.getServerVersion(),
      instructions: client.getInstructions(),
      capabilities: client.getServerCapabilities(),
      tools,
      results,
    }) + "\n",
  );
  await client.close();
} catch (error) {
  process.stderr.write(`${error?.stack ?? error}\n`);
  process.exit(1);
}
