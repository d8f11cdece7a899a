// The agent model's view of the current map: obstacles, valid points, walking distances and paths
// from the map's path data. The game hands it to the agent model (AgentSetMap) while a map is loaded.
#pragma once

class IAgentMap;

IAgentMap* MapAgentMap();
