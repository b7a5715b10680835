import sys
from osgeo import ogr
ogr.UseExceptions()
ds = ogr.Open(sys.argv[1]); layer = ds.GetLayer()
fa = layer.GetFeature(int(sys.argv[2])); fb = layer.GetFeature(int(sys.argv[3]))
a = fa.GetGeometryRef().Clone(); b = fb.GetGeometryRef().Clone()
ops = {'union': a.Union(b), 'intersection': a.Intersection(b), 'difference': a.Difference(b), 'xor': a.SymDifference(b)}
for op in sys.argv[4:]:
    name, path = op.split('=')
    out = ogr.Open(path); f = out.GetLayer().GetFeature(0)
    print(name, repr(ops[name].GetArea()), repr(f.GetGeometryRef().GetArea()))
