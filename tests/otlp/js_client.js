// A client built on OpenTelemetry's JavaScript SDK: it calls the Rust server inside a span of
// its own, carrying the trace with the SDK's W3C propagator, exports its span to the receiver
// with the SDK's OTLP/HTTP protobuf exporter, and prints `trace TRACE_ID span SPAN_ID`.
//
//   node js_client.js SERVER_PORT RECEIVER_URL
'use strict';
const http = require('http');
const api = require('@opentelemetry/api');
const { W3CTraceContextPropagator } = require('@opentelemetry/core');
const { BasicTracerProvider, SimpleSpanProcessor } = require('@opentelemetry/sdk-trace-base');
const { OTLPTraceExporter } = require('@opentelemetry/exporter-trace-otlp-proto');
const { Resource } = require('@opentelemetry/resources');

const [serverPort, receiverUrl] = process.argv.slice(2);
const provider = new BasicTracerProvider({ resource: new Resource({ 'service.name': 'js-client' }) });
provider.addSpanProcessor(new SimpleSpanProcessor(new OTLPTraceExporter({ url: receiverUrl + '/v1/traces' })));
provider.register({ propagator: new W3CTraceContextPropagator() });

const tracer = api.trace.getTracer('js-client');
tracer.startActiveSpan('js_request', (span) => {
  // The base SDK registers no context manager, so the span is put in the context by hand.
  const headers = {};
  api.propagation.inject(api.trace.setSpan(api.context.active(), span), headers);
  const req = http.get({ host: '127.0.0.1', port: Number(serverPort), path: '/from/js', headers }, (res) => {
    res.resume();
    res.on('end', async () => {
      span.end();
      const { traceId, spanId } = span.spanContext();
      await provider.forceFlush();
      await provider.shutdown();
      process.stdout.write(`trace ${traceId} span ${spanId}\n`);
    });
  });
  req.on('error', (e) => {
    process.stderr.write(`js client: ${e.message}\n`);
    process.exit(1);
  });
});
