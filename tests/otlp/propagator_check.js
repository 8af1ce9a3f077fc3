// Reads `traceparent` values from standard input, one a line, with the JavaScript SDK's W3C
// propagator, and prints `TRACE_ID SPAN_ID FLAGS` of each (`invalid` when it does not read).
// Prints `listening 0` first, as the test helpers expect of a Node peer.
'use strict';
const readline = require('readline');
const api = require('@opentelemetry/api');
const { W3CTraceContextPropagator } = require('@opentelemetry/core');

const propagator = new W3CTraceContextPropagator();
process.stdout.write('listening 0\n');
readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const context = propagator.extract(api.ROOT_CONTEXT, { traceparent: line.trim() }, api.defaultTextMapGetter);
  const span = api.trace.getSpanContext(context);
  process.stdout.write(span ? `${span.traceId} ${span.spanId} ${span.traceFlags}\n` : 'invalid\n');
});
