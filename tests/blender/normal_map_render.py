# Run by Blender (blender -b --factory-startup --python normal_map_render.py -- MESH NORMAL HEIGHT):
# renders the mesh with Cycles, looking straight at each of its six sides in turn, three ways:
# its own shading normal, the normal read from the baked tangent-space normal map through a
# Normal Map node, and Blender's own bump of the baked height through a Bump node. On each
# side the change that the normal map makes to the normal must follow the change that the
# bump makes (correlation of the camera-space x and y components above 0.6), as it does when
# the normal map is the bump of the height in Blender's tangent frame; a map in the wrong frame
# gives about 0 or -1 on the sides it gets wrong. (A noise reaches 0.99; the tile example's
# sharp mortar edges, sampled a few pixels a tile, 0.7 to 0.95.) Exits 1 otherwise.
import sys

import bpy
import numpy as np

args = sys.argv[sys.argv.index("--") + 1:]
mesh_file, normal_file, height_file = args[0], args[1], args[2]
SIZE = 96

bpy.ops.wm.read_factory_settings(use_empty=True)
bpy.ops.wm.obj_import(filepath=mesh_file)
ob = [o for o in bpy.context.scene.objects if o.type == "MESH"][0]
me = ob.data
for p in me.polygons:
    p.use_smooth = True

# One material on every slot: the normal chosen by "mode" shown as a colour in camera space.
mat = bpy.data.materials.new("show_normal")
mat.use_nodes = True
nodes, links = mat.node_tree.nodes, mat.node_tree.links
nodes.clear()
out = nodes.new("ShaderNodeOutputMaterial")
emit = nodes.new("ShaderNodeEmission")
links.new(emit.outputs[0], out.inputs["Surface"])
uv = nodes.new("ShaderNodeUVMap")
uv.uv_map = me.uv_layers.active.name


def image(path):
    node = nodes.new("ShaderNodeTexImage")
    node.image = bpy.data.images.load(path)
    node.image.colorspace_settings.name = "Non-Color"
    node.interpolation = "Linear"
    links.new(uv.outputs[0], node.inputs["Vector"])
    return node


nmap = nodes.new("ShaderNodeNormalMap")
nmap.space = "TANGENT"
nmap.uv_map = uv.uv_map
links.new(image(normal_file).outputs["Color"], nmap.inputs["Color"])
bump = nodes.new("ShaderNodeBump")
bump.inputs["Strength"].default_value = 1.0
bump.inputs["Distance"].default_value = 1.0
links.new(image(height_file).outputs["Color"], bump.inputs["Height"])
geometry = nodes.new("ShaderNodeNewGeometry")
to_camera = nodes.new("ShaderNodeVectorTransform")
to_camera.vector_type = "NORMAL"
to_camera.convert_from = "WORLD"
to_camera.convert_to = "CAMERA"
links.new(to_camera.outputs[0], emit.inputs["Color"])
sources = {"flat": geometry.outputs["Normal"], "normal map": nmap.outputs[0], "bump": bump.outputs[0]}
me.materials.clear()
me.materials.append(mat)
for p in me.polygons:
    p.material_index = 0

scene = bpy.context.scene
scene.render.engine = "CYCLES"
scene.cycles.device = "CPU"
scene.cycles.samples = 4
scene.cycles.use_denoising = False
scene.render.resolution_x = scene.render.resolution_y = SIZE
scene.render.image_settings.file_format = "OPEN_EXR"
scene.render.image_settings.color_depth = "32"
scene.view_settings.view_transform = "Standard"
scene.render.film_transparent = True
cam_data = bpy.data.cameras.new("cam")
cam_data.type = "ORTHO"
cam = bpy.data.objects.new("cam", cam_data)
scene.collection.objects.link(cam)
scene.camera = cam

# The object's extent, so that each view frames the middle of one side.
corners = np.array([ob.matrix_world @ v.co for v in me.vertices])
lo, hi = corners.min(0), corners.max(0)
centre, extent = (lo + hi) / 2, (hi - lo).max()
cam_data.ortho_scale = extent * 0.6
sides = {"+X": (0, 1), "-X": (0, -1), "+Y": (1, 1), "-Y": (1, -1), "+Z": (2, 1), "-Z": (2, -1)}


def render(mode, path):
    links.new(sources[mode], to_camera.inputs[0])
    scene.render.filepath = path
    bpy.ops.render.render(write_still=True)
    img = bpy.data.images.load(path)
    px = np.array(img.pixels[:], dtype=np.float64).reshape(SIZE, SIZE, 4)
    bpy.data.images.remove(img)
    return px


failed = False
for name, (axis, sign) in sides.items():
    direction = np.zeros(3)
    direction[axis] = sign
    cam.location = centre + direction * extent * 2
    # Look back at the centre; an up that is not along the view.
    up = np.array([0, 0, 1.0]) if axis != 2 else np.array([0, 1.0, 0])
    from mathutils import Vector
    cam.rotation_euler = (Vector(-direction)).to_track_quat("-Z", "Z" if axis != 2 else "Y").to_euler()
    shots = {m: render(m, f"{bpy.app.tempdir}/{m.replace(' ', '_')}_{name}.exr") for m in sources}
    inside = shots["flat"][..., 3] > 0.99
    result = []
    for c, what in ((0, "x"), (1, "y")):
        a = (shots["normal map"][..., c] - shots["flat"][..., c])[inside]
        b = (shots["bump"][..., c] - shots["flat"][..., c])[inside]
        r = float(np.corrcoef(a, b)[0, 1]) if a.std() > 0 and b.std() > 0 else 0.0
        result.append(r)
        failed = failed or not (r > 0.6)
    print(f"side {name}: normal map against bump, x {result[0]:+.3f}, y {result[1]:+.3f}")
sys.exit(1 if failed else 0)
