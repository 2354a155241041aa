// The table of data steps while no catalogue source provides one (the build compiles
// this file only then): every CALL of the step list logs that its step is not
// available.
#include "schema/SchemaContext.h"

extern const SchemaDataStepEntry kCatalogueDataSteps[];
extern const int kCatalogueDataStepCount;

extern const SchemaDataStepEntry kCatalogueDataSteps[] = {{nullptr, nullptr}};
extern const int kCatalogueDataStepCount = 0;
