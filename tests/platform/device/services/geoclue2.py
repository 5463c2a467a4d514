'''GeoClue2 for the tests: the manager and one client, whose methods' bodies the parameters give
("getClient" with the reply's signature "clientSignature", "start": the client's Start). Set up
before the service answers its first call, as the real one is.'''

import dbus

BUS_NAME = 'org.freedesktop.GeoClue2'
MAIN_OBJ = '/org/freedesktop/GeoClue2/Manager'
MAIN_IFACE = 'org.freedesktop.GeoClue2.Manager'
SYSTEM_BUS = True

CLIENT_PATH = '/org/freedesktop/GeoClue2/Client/1'
CLIENT_IFACE = 'org.freedesktop.GeoClue2.Client'


def load(mock, parameters):
    mock.AddObject(CLIENT_PATH, CLIENT_IFACE, {
        'DesktopId': dbus.String(''),
        'RequestedAccuracyLevel': dbus.UInt32(0),
        'DistanceThreshold': dbus.UInt32(0),
        'Active': dbus.Boolean(False),
    }, [
        ('Start', '', '', parameters['start']),
        ('Stop', '', '', ''),
    ])
    mock.AddMethod(MAIN_IFACE, 'GetClient', '', parameters.get('clientSignature', 'o'), parameters['getClient'])
