-- Wireshark dissector of the W36x SIM logon protocol on UDP port 1340: solicitations,
-- advertisements, requests and replies, their extensions and the EAP packets (method 18, SIM)
-- inside them. The layout is interface/logon/auth_wire.h's. Multi-byte fields are big-endian
-- except the identification's two words, which are little-endian.
--   tshark -X lua_script:tools/wireshark/w36x_logon.lua -r capture.pcap -Y w36x_logon
-- or copy it into Wireshark's personal plugins folder.

local PORT = 1340

local w36x = Proto("w36x_logon", "W36x SIM logon")

local message_types = { [1] = "Solicitation", [2] = "Advertisement", [3] = "Request", [4] = "Reply" }
local reply_codes = {
    [1] = "Accepted", [10] = "EAP continue", [11] = "Resynchronise", [13] = "Authenticate again",
    [15] = "Rejected",
}
local extension_types = {
    [1] = "Authentication", [2] = "EAP", [3] = "New SPI", [0x8000] = "Failure text",
    [0x8001] = "Agent address",
}
local eap_codes = { [1] = "Request", [2] = "Response", [3] = "Success", [4] = "Failure" }
local eap_types = { [1] = "Identity", [2] = "Notification", [3] = "Nak", [18] = "SIM" }
local sim_subtypes = { [1] = "Start", [2] = "Challenge", [3] = "Bad subtype", [4] = "Bad version" }

local f = w36x.fields
f.type = ProtoField.uint8("w36x_logon.type", "Message type", base.DEC, message_types)
f.unexamined = ProtoField.uint8("w36x_logon.unexamined", "Not examined", base.HEX)
f.adv_count = ProtoField.uint16("w36x_logon.adv.count", "Values listed", base.DEC)
f.adv_value = ProtoField.uint16("w36x_logon.adv.value", "Recorded value", base.DEC)
f.adv_limit = ProtoField.uint16("w36x_logon.adv.lifetime_limit", "Lifetime limit (s)", base.DEC)
f.adv_entry = ProtoField.uint32("w36x_logon.adv.entry", "Listed value", base.DEC)
f.request_zero = ProtoField.uint8("w36x_logon.request_zero", "Request byte 1", base.DEC)
f.code = ProtoField.uint8("w36x_logon.code", "Reply code", base.DEC, reply_codes)
f.lifetime = ProtoField.uint16("w36x_logon.lifetime", "Lifetime (s)", base.DEC)
f.client = ProtoField.ipv4("w36x_logon.client", "Client address")
f.agent = ProtoField.ipv4("w36x_logon.agent", "Agent address")
f.time_word = ProtoField.uint32("w36x_logon.time", "Identification, seconds since 1900", base.DEC)
f.fraction = ProtoField.uint32("w36x_logon.fraction", "Identification, microseconds", base.DEC)
f.ext = ProtoField.none("w36x_logon.ext", "Extension")
f.ext_type = ProtoField.uint16("w36x_logon.ext.type", "Type", base.HEX, extension_types)
f.ext_length = ProtoField.uint16("w36x_logon.ext.length", "Length", base.DEC)
f.ext_body = ProtoField.bytes("w36x_logon.ext.body", "Body")
f.spi = ProtoField.uint32("w36x_logon.spi", "SPI", base.HEX)
f.authenticator = ProtoField.bytes("w36x_logon.authenticator", "Authenticator")
f.new_spi = ProtoField.uint32("w36x_logon.new_spi", "New SPI", base.HEX)
f.new_spi_value = ProtoField.uint32("w36x_logon.new_spi.value", "New SPI value", base.DEC)
f.failure_text = ProtoField.string("w36x_logon.failure_text", "Failure text")
f.agent_address = ProtoField.ipv4("w36x_logon.agent_address", "Agent address")
f.eap_code = ProtoField.uint8("w36x_logon.eap.code", "EAP code", base.DEC, eap_codes)
f.eap_id = ProtoField.uint8("w36x_logon.eap.id", "EAP identifier", base.DEC)
f.eap_length = ProtoField.uint16("w36x_logon.eap.length", "EAP length", base.DEC)
f.eap_type = ProtoField.uint8("w36x_logon.eap.type", "EAP type", base.DEC, eap_types)
f.eap_subtype = ProtoField.uint8("w36x_logon.eap.subtype", "SIM subtype", base.DEC, sim_subtypes)
f.identity = ProtoField.string("w36x_logon.eap.identity", "Identity")
f.version_count = ProtoField.uint8("w36x_logon.sim.version_count", "Versions offered", base.DEC)
f.version = ProtoField.uint8("w36x_logon.sim.version", "Version", base.DEC)
f.key_lifetime = ProtoField.uint32("w36x_logon.sim.key_lifetime", "Key lifetime (s)", base.DEC)
f.mac_rand = ProtoField.bytes("w36x_logon.sim.mac_rand", "MAC_RAND")
f.rand = ProtoField.bytes("w36x_logon.sim.rand", "RAND")
f.nonce = ProtoField.bytes("w36x_logon.sim.nonce_mt", "NONCE_MT")
f.mac_sres = ProtoField.bytes("w36x_logon.sim.mac_sres", "MAC_SRES")
f.desired_type = ProtoField.uint8("w36x_logon.eap.desired_type", "Desired type", base.DEC, eap_types)
f.data = ProtoField.bytes("w36x_logon.eap.data", "Data")

local malformed = ProtoExpert.new("w36x_logon.malformed", "Malformed logon message",
    expert.group.MALFORMED, expert.severity.ERROR)
w36x.experts = { malformed }

local function bad(tree, range, why)
    tree:add_proto_expert_info(malformed, why)
    return false
end

-- The EAP packet of an EXT_EAP body; false when it does not fit its length.
local function dissect_eap(tvb, tree, pinfo)
    local size = tvb:len()
    if size < 4 then return bad(tree, tvb(), "EAP packet shorter than its header") end
    local code = tvb(0, 1):uint()
    local length = tvb(2, 2):uint()
    tree:add(f.eap_code, tvb(0, 1))
    tree:add(f.eap_id, tvb(1, 1))
    tree:add(f.eap_length, tvb(2, 2))
    if length < 4 or length > size then
        return bad(tree, tvb(2, 2), "EAP length " .. length .. " outside the extension")
    end
    if code == 3 or code == 4 then
        tree:append_text(": " .. eap_codes[code])
        pinfo.cols.info:append(", EAP " .. eap_codes[code])
        return length == 4 or bad(tree, tvb(), "EAP Success or Failure is 4 bytes")
    end
    if code ~= 1 and code ~= 2 then return bad(tree, tvb(0, 1), "unknown EAP code") end
    if length < 5 then return bad(tree, tvb(), "EAP " .. eap_codes[code] .. " without a type") end
    local eap_type = tvb(4, 1):uint()
    tree:add(f.eap_type, tvb(4, 1))
    local summary = eap_codes[code] .. " " .. (eap_types[eap_type] or eap_type)
    tree:append_text(": " .. summary)
    pinfo.cols.info:append(", EAP " .. summary)
    if eap_type == 1 then
        if length > 5 then tree:add(f.identity, tvb(5, length - 5)) end
        return true
    elseif eap_type == 3 then
        if length ~= 6 then return bad(tree, tvb(), "Nak is 6 bytes") end
        tree:add(f.desired_type, tvb(5, 1))
        return true
    elseif eap_type ~= 18 then
        if length > 5 then tree:add(f.data, tvb(5, length - 5)) end
        return true
    end
    if length < 6 then return bad(tree, tvb(), "SIM packet without a subtype") end
    local subtype = tvb(5, 1):uint()
    tree:add(f.eap_subtype, tvb(5, 1))
    tree:append_text(" " .. (sim_subtypes[subtype] or subtype))
    pinfo.cols.info:append(" " .. (sim_subtypes[subtype] or subtype))
    if code == 1 and subtype == 1 then
        if length < 7 then return bad(tree, tvb(), "Start request without its versions") end
        tree:add(f.version_count, tvb(6, 1))
        for i = 7, length - 1 do tree:add(f.version, tvb(i, 1)) end
        return tvb(6, 1):uint() == (length - 7) % 256 or
            bad(tree, tvb(6, 1), "version count disagrees with the length")
    elseif code == 1 and subtype == 2 then
        if length < 28 or (length - 28) % 16 ~= 0 then
            return bad(tree, tvb(), "Challenge request of " .. length .. " bytes")
        end
        tree:add(f.version, tvb(6, 1))
        tree:add(f.key_lifetime, tvb(8, 4))
        tree:add(f.mac_rand, tvb(12, 16))
        for at = 28, length - 16, 16 do tree:add(f.rand, tvb(at, 16)) end
        return true
    elseif code == 2 and subtype == 1 then
        if length ~= 28 then return bad(tree, tvb(), "Start response is 28 bytes") end
        tree:add(f.version, tvb(6, 1))
        tree:add(f.key_lifetime, tvb(8, 4))
        tree:add(f.nonce, tvb(12, 16))
        return true
    elseif code == 2 and subtype == 2 then
        if length ~= 24 then return bad(tree, tvb(), "Challenge response is 24 bytes") end
        tree:add(f.version, tvb(6, 1))
        tree:add(f.mac_sres, tvb(8, 16))
        return true
    elseif code == 2 and subtype == 3 then
        return length == 7 or bad(tree, tvb(), "Bad subtype is 7 bytes")
    elseif code == 2 and subtype == 4 then
        if length ~= 8 then return bad(tree, tvb(), "Bad version is 8 bytes") end
        tree:add(f.version, tvb(7, 1))
        return true
    end
    if length > 6 then tree:add(f.data, tvb(6, length - 6)) end
    return true
end

-- The extensions from offset to the end; false at the first one that does not fit.
local function dissect_extensions(tvb, offset, tree, pinfo)
    local size = tvb:len()
    while offset < size do
        if size - offset < 4 then
            return bad(tree, tvb(offset), "extension shorter than its header")
        end
        local ext_type = tvb(offset, 2):uint()
        local length = tvb(offset + 2, 2):uint()
        local room = size - offset - 4
        local body_length = length
        -- An EAP extension's length is the EAP packet's; the packet runs to the end.
        if ext_type == 2 then body_length = math.min(length, room) end
        if body_length > room then
            local t = tree:add(f.ext, tvb(offset))
            return bad(t, tvb(offset + 2, 2), "extension length " .. length .. " beyond the datagram")
        end
        local t = tree:add(f.ext, tvb(offset, 4 + body_length))
        t:set_text("Extension: " .. (extension_types[ext_type] or string.format("0x%04X", ext_type)))
        t:add(f.ext_type, tvb(offset, 2))
        t:add(f.ext_length, tvb(offset + 2, 2))
        local body = body_length > 0 and tvb(offset + 4, body_length) or nil
        if ext_type == 1 then
            if body_length ~= 20 then return bad(t, tvb(offset, 4), "authentication body is 20 bytes") end
            t:add(f.spi, tvb(offset + 4, 4))
            t:add(f.authenticator, tvb(offset + 8, 16))
        elseif ext_type == 2 then
            if not body then return bad(t, tvb(offset, 4), "EAP extension without a packet") end
            if not dissect_eap(body:tvb(), t, pinfo) then return false end
        elseif ext_type == 3 then
            if body_length ~= 8 then return bad(t, tvb(offset, 4), "new SPI body is 8 bytes") end
            t:add(f.new_spi, tvb(offset + 4, 4))
            t:add(f.new_spi_value, tvb(offset + 8, 4))
        elseif ext_type == 0x8000 then
            if body then t:add(f.failure_text, body) end
        elseif ext_type == 0x8001 then
            if body_length < 4 then return bad(t, tvb(offset, 4), "agent address of fewer than 4 bytes") end
            t:add(f.agent_address, tvb(offset + 4, 4))
        elseif ext_type < 0x8000 then
            return bad(t, tvb(offset, 2), "unknown extension below 0x8000")
        elseif body then
            t:add(f.ext_body, body)
        end
        offset = offset + 4 + body_length
    end
    return true
end

function w36x.dissector(tvb, pinfo, root)
    local size = tvb:len()
    if size < 1 then return 0 end
    pinfo.cols.protocol = "W36X LOGON"
    local tree = root:add(w36x, tvb())
    local kind = tvb(0, 1):uint()
    tree:add(f.type, tvb(0, 1))
    local name = message_types[kind] or ("type " .. kind)
    pinfo.cols.info = name
    tree:append_text(", " .. name)
    if kind == 1 then
        if size ~= 2 then bad(tree, tvb(), "solicitation is 2 bytes") return size end
        tree:add(f.unexamined, tvb(1, 1))
    elseif kind == 2 then
        if size < 8 then bad(tree, tvb(), "advertisement shorter than 8 bytes") return size end
        local count = tvb(2, 2):uint()
        tree:add(f.unexamined, tvb(1, 1))
        tree:add(f.adv_count, tvb(2, 2))
        tree:add(f.adv_value, tvb(4, 2))
        tree:add(f.adv_limit, tvb(6, 2))
        if 8 + 4 * count > size then
            bad(tree, tvb(2, 2), count .. " values do not fit") return size
        end
        for i = 0, count - 1 do tree:add(f.adv_entry, tvb(8 + 4 * i, 4)) end
        dissect_extensions(tvb, 8 + 4 * count, tree, pinfo)
    elseif kind == 3 or kind == 4 then
        if size < 20 then bad(tree, tvb(), "header shorter than 20 bytes") return size end
        if kind == 3 then
            tree:add(f.request_zero, tvb(1, 1))
        else
            tree:add(f.code, tvb(1, 1))
            pinfo.cols.info:append(" " .. (reply_codes[tvb(1, 1):uint()] or tvb(1, 1):uint()))
        end
        tree:add(f.lifetime, tvb(2, 2))
        tree:add(f.client, tvb(4, 4))
        tree:add(f.agent, tvb(8, 4))
        tree:add_le(f.time_word, tvb(12, 4))
        tree:add_le(f.fraction, tvb(16, 4))
        pinfo.cols.info:append(", lifetime " .. tvb(2, 2):uint())
        dissect_extensions(tvb, 20, tree, pinfo)
    else
        bad(tree, tvb(0, 1), "unknown message type")
    end
    return size
end

DissectorTable.get("udp.port"):add(PORT, w36x)
