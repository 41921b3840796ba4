// The same queries as jet_bench, run by mdb-reader in one node process:
//   node mdb_reader_query.mjs <file> <table> <column> <value>...
// The file is read and opened once; each query then decodes the table and
// keeps the rows whose <column> equals the value (mdb-reader has no indexes,
// and our engine uses none either). Prints the milliseconds of every query,
// space-separated, and the number of rows the first one found.
import { readFileSync } from "node:fs";
import MDBReader from "mdb-reader";

const [file, table, column, ...values] = process.argv.slice(2);
const reader = new MDBReader(readFileSync(file));
const times = [];
let firstCount = -1;
for (const value of values) {
    const start = process.hrtime.bigint();
    const rows = reader.getTable(table).getData().filter((row) => row[column] === value);
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
    if (firstCount < 0) firstCount = rows.length;
}
process.stdout.write(`${times.join(" ")}\n${firstCount}\n`);
