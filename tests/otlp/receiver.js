// An OTLP/HTTP trace receiver for the exporter's tests: it decodes every request with the
// codec that OpenTelemetry's JavaScript packages generate from the OTLP protos, and answers as
// a collector does (200 with an empty ExportTraceServiceResponse).
//
//   node receiver.js [port] [--count]   prints "listening PORT" once it listens on 127.0.0.1;
//                                       with --count it decodes and counts spans but keeps none
//                                       (for benchmarks, where turning a million spans into
//                                       lines would cost more than decoding them)
//
// Endpoints besides POST /v1/traces:
//   GET  /spans                  every span received so far, one line each (see `line` below)
//   GET  /stats                  requests, spans, bytes, and the milliseconds spent decoding
//   POST /reset                  forgets the spans and the counts
//   POST /mode                   body `ok`, `status CODE COUNT [RETRY_AFTER]` (answer CODE to
//                                the next COUNT requests), or `hang` (never answer)
//
// It ends when its standard input closes, so a test that dies cannot leave it running.
'use strict';
const http = require('http');
const root = require('@opentelemetry/otlp-transformer/build/src/generated/root.js');

const v1 = root.opentelemetry.proto.collector.trace.v1;
const Request = v1.ExportTraceServiceRequest;
const Response = v1.ExportTraceServiceResponse;
const emptyResponse = Buffer.from(Response.encode(Response.create({})).finish());

const countOnly = process.argv.includes('--count');
let spans = [];
let stats = { requests: 0, spans: 0, bytes: 0, decode_ms: 0, rejected: 0 };
let mode = { kind: 'ok' };
const hanging = [];

const hex = (b) => Buffer.from(b || []).toString('hex');
const esc = (s) => encodeURIComponent(String(s));

function anyValue(v) {
  if (v == null) return 'none:';
  if (v.stringValue != null) return 'str:' + esc(v.stringValue);
  if (v.boolValue != null) return 'bool:' + v.boolValue;
  if (v.intValue != null) return 'int:' + v.intValue.toString();
  if (v.doubleValue != null) return 'double:' + v.doubleValue;
  return 'other:' + esc(JSON.stringify(v));
}

const attrs = (list) => (list || []).map((kv) => esc(kv.key) + '=' + anyValue(kv.value)).join(';');

// One span as one line of tab-separated parts, free text percent-encoded:
// service scope trace span parent name start end status-code status-message attributes events links tracestate
function line(service, scope, s) {
  const events = (s.events || []).map((e) => esc(e.name) + '@' + e.timeUnixNano.toString() + '{' + attrs(e.attributes) + '}').join('|');
  const links = (s.links || []).map((l) => hex(l.traceId) + ':' + hex(l.spanId)).join('|');
  const status = s.status || {};
  return [
    esc(service), esc(scope), hex(s.traceId), hex(s.spanId), hex(s.parentSpanId), esc(s.name),
    s.startTimeUnixNano.toString(), s.endTimeUnixNano.toString(), status.code || 0, esc(status.message || ''),
    attrs(s.attributes), events, links, esc(s.traceState || ''),
  ].join('\t');
}

function receive(body) {
  const started = process.hrtime.bigint();
  const request = Request.decode(body);
  stats.decode_ms += Number(process.hrtime.bigint() - started) / 1e6;
  for (const rs of request.resourceSpans || []) {
    const service = ((rs.resource && rs.resource.attributes) || []).find((kv) => kv.key === 'service.name');
    const serviceName = service ? service.value.stringValue : '';
    for (const ss of rs.scopeSpans || []) {
      const scope = (ss.scope && ss.scope.name) || '';
      const list = ss.spans || [];
      stats.spans += list.length;
      if (!countOnly) for (const s of list) spans.push(line(serviceName, scope, s));
    }
  }
}

// Answers with a length, so that the tests' plain client reads the body as it is.
function text(res, code, body) {
  const bytes = Buffer.from(body);
  res.writeHead(code, { 'Content-Type': 'text/plain', 'Content-Length': bytes.length });
  res.end(bytes);
}

const server = http.createServer((req, res) => {
  const chunks = [];
  req.on('data', (c) => chunks.push(c));
  req.on('end', () => {
    const body = Buffer.concat(chunks);
    if (req.method === 'POST' && req.url === '/v1/traces') {
      if (mode.kind === 'hang') {
        hanging.push(res);
        return;
      }
      if (mode.kind === 'status' && mode.count > 0) {
        mode.count -= 1;
        stats.rejected += 1;
        const headers = { 'Content-Type': 'text/plain' };
        if (mode.retryAfter) headers['Retry-After'] = mode.retryAfter;
        res.writeHead(mode.code, headers);
        res.end('not now');
        return;
      }
      if (req.headers['content-type'] !== 'application/x-protobuf') {
        res.writeHead(415);
        res.end();
        return;
      }
      stats.requests += 1;
      stats.bytes += body.length;
      try {
        receive(body);
      } catch (e) {
        res.writeHead(400, { 'Content-Type': 'text/plain' });
        res.end('cannot decode: ' + e.message);
        return;
      }
      res.writeHead(200, { 'Content-Type': 'application/x-protobuf', 'Content-Length': emptyResponse.length });
      res.end(emptyResponse);
    } else if (req.method === 'GET' && req.url === '/spans') {
      text(res, 200, spans.map((s) => s + '\n').join(''));
    } else if (req.method === 'GET' && req.url === '/stats') {
      text(res, 200, Object.entries(stats).map(([k, v]) => k + ' ' + v + '\n').join(''));
    } else if (req.method === 'POST' && req.url === '/reset') {
      spans = [];
      stats = { requests: 0, spans: 0, bytes: 0, decode_ms: 0, rejected: 0 };
      mode = { kind: 'ok' };
      text(res, 200, 'ok\n');
    } else if (req.method === 'POST' && req.url === '/mode') {
      const [kind, code, count, retryAfter] = body.toString().trim().split(/\s+/);
      if (kind === 'status') mode = { kind, code: Number(code), count: Number(count), retryAfter };
      else mode = { kind };
      if (kind !== 'hang') hanging.splice(0).forEach((r) => r.destroy());
      text(res, 200, 'ok\n');
    } else {
      res.writeHead(404);
      res.end();
    }
  });
});

server.keepAliveTimeout = 30000;
server.listen(Number(process.argv.slice(2).find((a) => /^\d+$/.test(a)) || 0), '127.0.0.1', () => {
  process.stdout.write('listening ' + server.address().port + '\n');
});
process.stdin.on('end', () => process.exit(0));
process.stdin.on('error', () => process.exit(0));
process.stdin.resume();
process.on('SIGTERM', () => process.exit(0));
