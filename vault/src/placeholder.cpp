#include <bvd/vault.h>
