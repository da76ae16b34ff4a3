-- Times lua5.1's own load of one file: lua5.1 dofile_bench.lua FILE RUNS; prints the best processor seconds.
local file, runs = arg[1], tonumber(arg[2] or "3")
local best = math.huge
for _ = 1, runs do
  collectgarbage()
  local start = os.clock()
  dofile(file)
  best = math.min(best, os.clock() - start)
end
print(string.format("%.6f", best))
