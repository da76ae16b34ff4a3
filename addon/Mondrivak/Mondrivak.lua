-- Mondrivak: the community's calendar and event signups in game.
--
-- The signups the player makes wait in MondrivakDB.outbox until Mondrivak Companion posts them
-- to the portal; the companion writes the portal's feed into the global MondrivakFeed (addon
-- Mondrivak_Feed). The game saves MondrivakDB in SavedVariables/Mondrivak.lua.

local addonName = ...

local frame = CreateFrame("Frame")
frame:RegisterEvent("ADDON_LOADED")
frame:SetScript("OnEvent", function(self, event, name)
    if name ~= addonName then
        return
    end
    if type(MondrivakDB) ~= "table" then
        MondrivakDB = {}
    end
    if type(MondrivakDB.outbox) ~= "table" then
        MondrivakDB.outbox = {}
    end
    self:UnregisterEvent("ADDON_LOADED")
end)
