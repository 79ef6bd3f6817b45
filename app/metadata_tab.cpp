#include "app/metadata_tab.h"

// Filled by the metadata view; until then the tab is empty.
void DrawMetadataTab() {}
