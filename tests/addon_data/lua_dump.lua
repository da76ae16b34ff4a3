-- Loads each file named on the command line into an empty environment and prints its globals
-- in a plain typed form, one item a line: "n <number>", "s <hex bytes>", "b <0|1>", or
-- "t <count>" followed by that many key and value items. Each file starts with "f <index>";
-- a file that lua5.1 refuses prints "e <message>".
-- With "--load-at N" first, each file is only loaded, while N C calls are in use, as a loader
-- that sits deeper in its host would load it (a script's own loadfile is two deep, and each
-- pcall adds one), and "ok" stands in for its globals.
if arg[1] == "--load-at" then
  local function loadAt(depth, path)
    if depth <= 2 then return loadfile(path) end
    local _, chunk, message = pcall(loadAt, depth - 1, path)
    return chunk, message
  end
  for index = 3, #arg do
    print("f " .. index - 2)
    local chunk, message = loadAt(tonumber(arg[2]), arg[index])
    print(chunk and "ok" or "e " .. tostring(message):gsub("\n", " "))
  end
  return
end
for index, path in ipairs(arg) do
  print("f " .. index)
  local out = {}
  local function dump(v)
    local kind = type(v)
    if kind == "number" then
      out[#out + 1] = string.format("n %.17g", v)
    elseif kind == "string" then
      out[#out + 1] = "s " .. v:gsub(".", function(c) return string.format("%02x", c:byte()) end)
    elseif kind == "boolean" then
      out[#out + 1] = v and "b 1" or "b 0"
    elseif kind == "table" then
      local n = 0
      for _ in pairs(v) do n = n + 1 end
      out[#out + 1] = "t " .. n
      for key, value in pairs(v) do
        dump(key)
        dump(value)
      end
    else
      error("unexpected " .. kind)
    end
  end
  local chunk, message = loadfile(path)
  if chunk then
    local env = {}
    setfenv(chunk, env)
    local ok, failure = pcall(chunk)
    if ok then dump(env) else out[#out + 1] = "e " .. tostring(failure) end
  else
    out[#out + 1] = "e " .. tostring(message):gsub("\n", " ")
  end
  print(table.concat(out, "\n"))
end
