// Prints every user table of an Access file as read by mdb-reader, as JSON:
// {"<table>": {"columns": [...], "rows": [[...], ...]}}. Values are given in
// the engine's text forms so tests can compare them with our own: numbers as
// decimal text, booleans "1"/"0", dates "YYYY-MM-DD HH:MM:SS", NULL as null.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const pad = (n, w = 2) => String(n).padStart(w, "0");
function asText(value) {
    if (value === null || value === undefined) return null;
    if (typeof value === "boolean") return value ? "1" : "0";
    if (value instanceof Date) {
        return `${pad(value.getUTCFullYear(), 4)}-${pad(value.getUTCMonth() + 1)}-${pad(value.getUTCDate())} `
            + `${pad(value.getUTCHours())}:${pad(value.getUTCMinutes())}:${pad(value.getUTCSeconds())}`;
    }
    if (Buffer.isBuffer(value)) return value.toString("hex").toUpperCase();
    return String(value);
}

try {
    const reader = new MDBReader(readFileSync(process.argv[2]));
    const out = {};
    for (const name of reader.getTableNames()) {
        const table = reader.getTable(name);
        const columns = table.getColumnNames();
        const rows = table.getData().map((row) => columns.map((c) => asText(row[c])));
        out[name] = { columns, rows };
    }
    process.stdout.write(JSON.stringify(out));
} catch (error) {
    process.stderr.write(`mdb-reader: ${error.message}\n`);
    process.exit(1);
}
