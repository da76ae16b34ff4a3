-- Scritto da Mondrivak Companion: non modificare a mano.
MondrivakFeed = {
  schema = 1,
  events = {
    {
      id = "7",
      title = "Raid",
      tags = {},
    },
  },
  flags = {
    ["end"] = true,
  },
}
