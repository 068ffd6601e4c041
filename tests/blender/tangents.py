# Run by Blender (blender -b --factory-startup --python tangents.py -- MESH OURS): imports the
# mesh file, has Blender compute its tangents of the first UV map, and compares them corner by
# corner with ours (lines of varnex_mesh_tangents: centroid, position, tangent, sign). Exits 1
# when a corner's sign differs, a corner's tangent is more than 4 degrees off, or the median
# is more than a degree off. Blender stores a file's normals in a compressed form whose
# decoded values differ in their last bits between the corners of one vertex, so it often
# leaves those corners unjoined where we join them: on a curved surface that turns a
# corner's tangent by up to the angle between neighbouring triangles' U directions.
import math
import sys

import bpy

args = sys.argv[sys.argv.index("--") + 1:]
mesh_file, ours_file = args[0], args[1]

bpy.ops.wm.read_factory_settings(use_empty=True)
if mesh_file.endswith(".obj"):
    bpy.ops.wm.obj_import(filepath=mesh_file)
else:
    bpy.ops.import_scene.gltf(filepath=mesh_file)
objects = [o for o in bpy.context.scene.objects if o.type == "MESH"]
if len(objects) != 1:
    print(f"{mesh_file}: expected one mesh object, found {len(objects)}")
    sys.exit(1)
ob = objects[0]
me = ob.data
me.calc_tangents()
world = ob.matrix_world


from mathutils import Vector
from mathutils.kdtree import KDTree

# Ours, three lines a triangle: its centroid, and per corner the position, tangent and sign.
triangles = []
with open(ours_file) as f:
    lines = [[float(x) for x in line.split()] for line in f if line.strip()]
for i in range(0, len(lines), 3):
    tri = lines[i:i + 3]
    triangles.append((Vector(tri[0][0:3]), [(Vector(c[3:6]), Vector(c[6:9]), c[9]) for c in tri]))
tree = KDTree(len(triangles))
for i, (c, _) in enumerate(triangles):
    tree.insert(c, i)
tree.balance()

corners = matched = wrong = 0
worst = 0.0
angles = []
for poly in me.polygons:
    if poly.loop_total != 3:
        print(f"{mesh_file}: a face of {poly.loop_total} corners")
        sys.exit(1)
    centre = world @ poly.center
    _, index, distance = tree.find(centre)
    for li in poly.loop_indices:
        loop = me.loops[li]
        corners += 1
        if index is None or distance > 1e-3:
            continue
        p = world @ me.vertices[loop.vertex_index].co
        pos, tangent, sign = min(triangles[index][1], key=lambda c: (c[0] - p).length)
        if (pos - p).length > 1e-3:
            continue
        matched += 1
        t = (world.to_3x3() @ loop.tangent).normalized()
        angle = math.degrees(t.angle(tangent.normalized(), 0.0))
        worst = max(worst, angle)
        angles.append(angle)
        if angle > 4.0 or (loop.bitangent_sign > 0) != (sign > 0):
            wrong += 1

angles.sort()
median = angles[len(angles) // 2] if angles else 0.0
print(f"{mesh_file}: {corners} corners, {matched} matched, {wrong} differ; angle to Blender's: median "
      f"{median:.3f}, largest {worst:.3f} degrees")
if matched < corners or wrong > 0 or median > 1.0:
    sys.exit(1)
