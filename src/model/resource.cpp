// Resource templates: the table the resource statements describe.
#include "model/resource.h"

Resource_State Resources;

bool Resource_Block_Open() { return Resources.Resource_Current != -1; }

void Resource_Table_Init() {
  Resources = Resource_State{};
  Resources.Records.reserve(Resource_Capacity);
}

void Resource_Table_Free() { Resources = Resource_State{}; }
