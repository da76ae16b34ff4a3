MondrivakDB = {
	["outbox"] = {
		{
			["id"] = "demo0001signup",
			["eventId"] = "evt-1001",
			["kind"] = "SET",
			["status"] = "SIGNED",
			["characterId"] = "Aldric-PozzodellEternita",
			["note"] = "Porto il tank",
			["answers"] = {
				["role"] = "Tank",
			},
			["queuedAt"] = 1741600000,
		},
		{
			["id"] = "demo0002signup",
			["eventId"] = "evt-1003",
			["kind"] = "SET",
			["status"] = "TENTATIVE",
			["queuedAt"] = 1741600100,
		},
	},
}
