/* Stands in for hidapi's device list when preloaded into a tool: one Velquin device whose
 * node is the file named by VELQUIN_TEST_HIDRAW_NODE, none when it is unset. This machine
 * has no USB, so it is how a test shows a tool a device present at a node of its choice. */
#include <hidapi.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

int hid_init(void) {
    return 0;
}

struct hid_device_info* hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    (void)vendor_id;
    (void)product_id;
    const char* node = getenv("VELQUIN_TEST_HIDRAW_NODE");
    if (!node) return NULL;
    struct hid_device_info* d = calloc(1, sizeof *d);
    if (!d) return NULL;
    d->path = strdup(node);
    d->vendor_id = 0x04D8;
    d->product_id = 0x003F;
    d->product_string = wcsdup(L"Velquin Device");
    d->manufacturer_string = wcsdup(L"");
    d->serial_number = wcsdup(L"");
    return d;
}

void hid_free_enumeration(struct hid_device_info* devs) {
    while (devs) {
        struct hid_device_info* next = devs->next;
        free(devs->path);
        free(devs->product_string);
        free(devs->manufacturer_string);
        free(devs->serial_number);
        free(devs);
        devs = next;
    }
}
