'''bluetoothd for the tests, started by the bus: python3-dbusmock's BlueZ with the adapter "hci0"
powered on and the devices the parameter "devices" names ([address, name] pairs) in range, as
bluetoothd has them once it started on a machine with a controller. The devices "heard" names
are in range too but listed only once a discovery hears them, as bluetoothd lists a device it
has not paired with only after hearing it since it started. Set up before the service answers
its first call.'''

from dbusmock import mockobject
from dbusmock.templates import bluez5
# The name, the object manager at "/" and the bus, as python3-dbusmock reads them off a template.
from dbusmock.templates.bluez5 import BUS_NAME, IS_OBJECT_MANAGER, MAIN_OBJ, SYSTEM_BUS  # noqa: F401


def load(mock, parameters):
    bluez5.load(mock, parameters)
    # The object manager the adapter and devices are announced on: this object, which
    # python3-dbusmock lists only once the template is loaded.
    mockobject.objects.setdefault(mock.path, mock)
    adapter_path = bluez5.AddAdapter(mock, 'hci0', 'till')
    for address, name in parameters.get('devices', []):
        bluez5.AddDevice(mock, 'hci0', address, name)
    heard = parameters.get('heard', [])

    def start_discovery(adapter):
        bluez5.StartDiscovery(adapter)
        for address, name in heard:
            if f"{adapter_path}/dev_{address.replace(':', '_').upper()}" not in mockobject.objects:
                bluez5.AddDevice(mock, 'hci0', address, name)

    mockobject.objects[adapter_path].AddMethods(bluez5.ADAPTER_IFACE, [('StartDiscovery', '', '', start_discovery)])
