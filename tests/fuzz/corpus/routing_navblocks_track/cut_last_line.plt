OziExplorer Track Point File Version 2.1
WGS 84
Altitude is in Feet
Reserved 3
0,2,255,cut,0,0,2,8421376
2
  55.750000,  37.600000,1,    492.1,40318.5000000, 20-May-10, 12:00:00
  55.750090,  37.600