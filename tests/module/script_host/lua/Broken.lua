local ok = true
if ok then
  return {
end
