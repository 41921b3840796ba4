// Prints every user table of an Access file as read by mdb-reader, one line
// per item, fields separated by tabs:
//   table <name>
//   columns <name>...
//   row <value>...
// Values are given in the engine's text forms so tests can compare them with
// our own: numbers as decimal text, booleans "1"/"0", dates
// "YYYY-MM-DD HH:MM:SS". NULL is \N; backslash, tab, CR and LF are escaped.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const escape = (text) => text.replace(/[\\\t\r\n]/g, (c) => ({ "\\": "\\\\", "\t": "\\t", "\r": "\\r", "\n": "\\n" })[c]);
const field = (value) => (value === null ? "\\N" : escape(value));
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
    const lines = [];
    for (const name of reader.getTableNames()) {
        const table = reader.getTable(name);
        const columns = table.getColumnNames();
        lines.push(["table", escape(name)].join("\t"));
        lines.push(["columns", ...columns.map(escape)].join("\t"));
        for (const row of table.getData())
            lines.push(["row", ...columns.map((c) => field(asText(row[c])))].join("\t"));
    }
    process.stdout.write(lines.map((l) => l + "\n").join(""));
} catch (error) {
    process.stderr.write(`mdb-reader: ${error.message}\n`);
    process.exit(1);
}
