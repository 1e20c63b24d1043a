return { new = function() return 7 end }
