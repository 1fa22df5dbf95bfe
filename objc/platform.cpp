#include "objc/platform.h"

namespace objc {

namespace {

#define OMBRIX2_CLASS(cls, framework) &classes::cls,
const ClassName* const kClasses[] = {
#include "objc/platform.def"
};

#define OMBRIX2_SELECTOR(constant, name, types, owners) &msg::constant,
const Selector* const kSelectors[] = {
#include "objc/platform.def"
};

#define OMBRIX2_SYMBOL(symbol, framework, declaration) &symbols::symbol,
const Symbol* const kSymbols[] = {
#include "objc/platform.def"
};

}  // namespace

PlatformList platformList() {
  return {kClasses,   sizeof kClasses / sizeof kClasses[0],
          kSelectors, sizeof kSelectors / sizeof kSelectors[0],
          kSymbols,   sizeof kSymbols / sizeof kSymbols[0]};
}

}  // namespace objc
