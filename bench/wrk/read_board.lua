-- Keep-alive reads of the top ten, as the scores board asks for them.
-- Prints the request rate and latency percentiles in one line the benchmark reads.
wrk.method = "GET"
wrk.path = "/v1/scores?mode=0&rank=1&count=10"


function done(summary, latency, requests)
  local seconds = summary.duration / 1e6
  io.write(string.format("RESULT requests=%d seconds=%.3f errors=%d p50=%d p99=%d p999=%d\n",
    summary.requests, seconds,
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status +
      summary.errors.timeout,
    latency:percentile(50), latency:percentile(99), latency:percentile(99.9)))
end
