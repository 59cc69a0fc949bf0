-- Score submissions on keep-alive connections, each one a new best for its player so that
-- every request writes. The benchmark writes the players' tokens to the file named by the
-- environment variable MORVASSO_TOKENS, one per line; each wrk thread takes its own share.
local tokens = {}
local threadCount = 0
local threads = {}

function setup(thread)
  thread:set("index", threadCount)
  threadCount = threadCount + 1
  table.insert(threads, thread)
end

function init(args)
  local all = {}
  for line in io.lines(os.getenv("MORVASSO_TOKENS")) do table.insert(all, line) end
  local count = tonumber(os.getenv("MORVASSO_THREADS"))
  for i = 1, #all do
    if (i - 1) % count == index then table.insert(tokens, all[i]) end
  end
  counter = 0
  base = tonumber(os.getenv("MORVASSO_BASE") or "0")
end

function request()
  counter = counter + 1
  local token = tokens[(counter % #tokens) + 1]
  local body = string.format('{"mode":0,"result":%d}', base + counter)
  return wrk.format("POST", "/v1/scores",
    {["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json"}, body)
end


function done(summary, latency, requests)
  local seconds = summary.duration / 1e6
  io.write(string.format("RESULT requests=%d seconds=%.3f errors=%d p50=%d p99=%d p999=%d\n",
    summary.requests, seconds,
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.status +
      summary.errors.timeout,
    latency:percentile(50), latency:percentile(99), latency:percentile(99.9)))
end
