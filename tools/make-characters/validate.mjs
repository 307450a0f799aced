// node validate.mjs VALIDATOR_DIR FILE...: runs the Khronos glTF validator over each file and prints one
// line per file with its error and warning counts, then every error. Exit code 1 when any file has errors.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { resolve } from "node:path";

const [validatorDir, ...files] = process.argv.slice(2);
const validator = createRequire(import.meta.url)(resolve(validatorDir, "index.js"));
let failed = false;
for (const file of files) {
  const report = await validator.validateBytes(new Uint8Array(readFileSync(file)), { maxIssues: 200 });
  const { numErrors, numWarnings } = report.issues;
  console.log(`${file}: ${numErrors} errors, ${numWarnings} warnings`);
  for (const m of report.issues.messages)
    if (m.severity === 0) console.log(`  ${m.code} ${m.pointer ?? ""}: ${m.message}`);
  failed ||= numErrors > 0;
}
process.exit(failed ? 1 : 0);
