
MondrivakDB = {
	["outbox"] = {
		{
			["id"] = "a1b2c3d4",
			["note"] = "Arrivo \"tardi\"\n\226\130\172",
			["queuedAt"] = 0x1F,
			[1.5] = -.5e3,
		}, -- [1]
		nil, true, false;
	},
	--[==[ long
 ]==]
}
Other = nil; X = {[2] = "b", [1] = "a"}
