'''GeoClue2 for the tests: the manager and one client, whose methods' bodies the parameters give
("getClient" with the reply's signature "clientSignature", "start": the client's Start). A Start
that returns makes the client active and a Stop inactive; a Start that raises (an agent's
refusal) leaves it inactive. Set up before the service answers its first call, as the real one
is. With "idle", the service exits that many seconds after its last call while its client is not
active, as GeoClue started by the bus does.'''

import os
import sys

import dbus
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_PATH = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'
# The end of the client's Start and Stop: its Active property.
ACTIVE = "\nself.UpdateProperties('" + CLIENT_IFACE + "', {{'Active': dbus.Boolean({})}})\n"


def load(mock, parameters):
    mock.AddObject(CLIENT_PATH, CLIENT_IFACE, {
        'DesktopId': dbus.String(''),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'DistanceThreshold': dbus.UInt32(0),
        'Active': dbus.Boolean(False),
    }, [
        ('Start', '', '', parameters['start'] + ACTIVE.format(True)),
        ('Stop', '', '', ACTIVE.format(False)),
    ])
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', parameters.get('clientSignature', 'o'), parameters['getClient'])
    if 'idle' in parameters:
        sys.dont_write_bytecode = True
        sys.path.insert(0, os.path.dirname(__file__))
        import idle  # pylint: disable=import-outside-toplevel
        idle.exit_when_idle(mock, parameters['idle'], 'Start', 'Stop',
                            lambda: bool(mockobject.objects[CLIENT_PATH].props[CLIENT_IFACE]['Active']))
