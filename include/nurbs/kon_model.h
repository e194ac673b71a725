/*
 * kon_model.h: ONX_Model, a whole 3dm model of archive version 4 (its
 * properties, settings, layers, dimension styles and objects), with the
 * records it holds: ON_Layer, ON_DimStyle, ON_3dmObjectAttributes and the
 * properties' revision history and application.
 *
 * Invariant: a model object deletes its object only when m_bDeleteObject
 * is set, and at most one model object owns an object; a model filled by Read owns every object it holds, and a failed
 * Read leaves no object that was not read whole.
 */
#ifndef KON_MODEL_H
#define KON_MODEL_H

#include <ctime>

#include "nurbs/kon_archive.h"
#include "nurbs/kon_class_array.h"
#include "nurbs/kon_object.h"
#include "nurbs/kon_textlog.h"

namespace kon {

class KON_EXPORT ON_Layer : public ON_Object {
    KON_OBJECT_DECLARE(ON_Layer)
  public:
    ON_Layer();
    void SetLayerIndex(int index)
    {
        m_layer_index = index;
    }
    int LayerIndex() const
    {
        return m_layer_index;
    }
    bool SetLayerName(const char *name);
    bool SetLayerName(const wchar_t *name);
    const ON_wString &LayerName() const
    {
        return m_name;
    }
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;

    int m_layer_index = 0;
    int m_iges_level = -1;
    int m_material_index = -1;
    int m_linetype_index = -1;
    unsigned int m_color = 0;                /* R, G, B, A bytes; black */
    unsigned int m_plot_color = 0xFFFFFFFFu; /* unset */
    double m_plot_weight_mm = 0.0;
    ON_wString m_name;
    bool m_bVisible = true;
    bool m_bLocked = false;
    bool m_bExpanded = true;
    ON_UUID m_layer_id = ON_nil_uuid;
    ON_UUID m_parent_layer_id = ON_nil_uuid;
    ON_UUID m_display_material_id = ON_nil_uuid;
};

class KON_EXPORT ON_DimStyle : public ON_Object {
    KON_OBJECT_DECLARE(ON_DimStyle)
  public:
    ON_DimStyle();
    /* The default style: index 0, "Default", the usual sizes. */
    void SetDefaults();
    bool Write(ON_BinaryArchive &archive) const override;
    bool Read(ON_BinaryArchive &archive) override;

    int m_dimstyle_index = 0;
    ON_wString m_name;
    double m_extextension = 0.5;
    double m_extoffset = 0.5;
    double m_arrowsize = 1.0;
    double m_centermark = 0.5;
    double m_textgap = 0.25;
    int m_textalign = 2;
    int m_arrowtype = 0;
    int m_angularunits = 0;
    int m_lengthformat = 0;
    int m_angleformat = 0;
    int m_lengthresolution = 2;
    int m_angleresolution = 2;
    int m_fontindex = 0;
    double m_textheight = 1.0;
    double m_lengthfactor = 1.0;
    ON_wString m_prefix;
    ON_wString m_suffix;
    bool m_bAlternate = false;
    double m_alternate_lengthfactor = 1.0;
    int m_alternate_lengthformat = 0;
    int m_alternate_lengthresolution = 2;
    int m_alternate_angleformat = 0;
    int m_alternate_angleresolution = 2;
    ON_wString m_alternate_prefix;
    ON_wString m_alternate_suffix;
    ON_UUID m_dimstyle_id = ON_nil_uuid;
    double m_dimextension = 0.0;
    double m_leaderarrowsize = 1.0;
    int m_leaderarrowtype = 0;
    bool m_bSuppressExtension1 = false;
    bool m_bSuppressExtension2 = false;
};

/* The attributes of a model object (the form of archive version 4). */
class KON_EXPORT ON_3dmObjectAttributes {
  public:
    bool Write(ON_BinaryArchive &archive) const;
    bool Read(ON_BinaryArchive &archive);

    ON_UUID m_uuid = ON_nil_uuid;
    ON_wString m_name;
    ON_wString m_url;
    int m_layer_index = 0;
    int m_material_index = -1;
    int m_linetype_index = -1;
    unsigned int m_color = 0;
    unsigned int m_plot_color = 0;
    double m_plot_weight_mm = 0.0;
    int m_wire_density = 1;
    unsigned char m_mode = 0;
    unsigned char m_color_source = 0;
    unsigned char m_linetype_source = 0;
    unsigned char m_material_source = 0;
    unsigned char m_plot_color_source = 0;
    unsigned char m_plot_weight_source = 0;
    unsigned char m_space = 0;
    bool m_bVisible = true;
    int m_object_decoration = 0;
    ON_SimpleArray<int> m_group;
    bool m_bCastsShadows = true;
    bool m_bReceivesShadows = true;
};

class KON_EXPORT ON_3dmRevisionHistory {
  public:
    ON_3dmRevisionHistory();
    /* Records an edit now (UTC) by the user running the process (empty
       when the process has no user name); the first revision also sets
       the creation.  The new count. */
    int NewRevision();
    /* Both times set (1970 or later) and the creation not after the last
       edit. */
    bool IsValid() const;

    ON_wString m_sCreatedBy;
    ON_wString m_sLastEditedBy;
    struct tm m_create_time;
    struct tm m_last_edit_time;
    int m_revision_count = 0;
};

class KON_EXPORT ON_3dmApplication {
  public:
    ON_wString m_application_name;
    ON_wString m_application_URL;
    ON_wString m_application_details;
};

class KON_EXPORT ON_3dmProperties {
  public:
    ON_3dmRevisionHistory m_RevisionHistory;
    ON_3dmApplication m_Application;
    ON_wString m_notes;
};

class KON_EXPORT ON_3dmUnitsAndTolerances {
  public:
    int m_unit_system = 2; /* millimetres */
    double m_absolute_tolerance = 0.001;
    double m_angle_tolerance = ON_PI / 180.0;
    double m_relative_tolerance = 0.01;
    int m_distance_display_mode = 0;
    int m_distance_display_precision = 3;
    double m_meters_per_unit = 0.001;
    ON_wString m_custom_unit_name;
};

class KON_EXPORT ON_3dmSettings {
  public:
    ON_3dmUnitsAndTolerances m_ModelUnitsAndTolerances;
};

class KON_EXPORT ONX_Model_Object {
  public:
    ONX_Model_Object() = default;
    /* A copy refers to the same object and takes over its ownership (the
       source no longer deletes it), so a table that grows by copying keeps
       its objects. */
    ONX_Model_Object(const ONX_Model_Object &o);
    ONX_Model_Object &operator=(const ONX_Model_Object &o);
    ~ONX_Model_Object();

    const ON_Object *m_object = nullptr;
    mutable bool m_bDeleteObject = false;
    ON_3dmObjectAttributes m_attributes;
};

class KON_EXPORT ONX_Model {
  public:
    ONX_Model();
    ONX_Model(const ONX_Model &) = delete;
    ONX_Model &operator=(const ONX_Model &) = delete;
    ~ONX_Model();
    /* Empties every table (owned objects deleted). */
    void Destroy();

    /* Reads a whole model of archive version 4 (other versions refused
       with a message naming the version); messages go to log.  False when
       any part is malformed, a CRC does not match or the stream ends
       before its end mark; objects read whole stay in the table. */
    bool Read(ON_BinaryArchive &archive, ON_TextLog *log = nullptr);
    /* Writes the model as an archive of version (only 4 is written) with
       the start-section comment; records a revision first when none is
       recorded.  False, with a message, for a null object, an object
       without a stored form, or a layer index out of range. */
    bool Write(ON_BinaryArchive &archive, int version = 4, const char *comment = nullptr,
               ON_TextLog *log = nullptr);
    /* Tidies the model for writing: a revision when none is recorded,
       table indexes equal to positions, ids for layers, styles and
       objects without one. */
    void Polish();

    ON_3dmProperties m_properties;
    ON_3dmSettings m_settings;
    ON_ObjectArray<ON_Layer> m_layer_table;
    ON_ObjectArray<ON_DimStyle> m_dimstyle_table;
    ON_ClassArray<ONX_Model_Object> m_object_table;
    ON_String m_sStartSectionComments;
    /* From the last Read: the archive version and the stored library
       version number. */
    int m_3dm_file_version = 0;
    int m_3dm_opennurbs_version = 0;
};

/* The library version number this layer stores in its archives. */
KON_EXPORT int ON_3dmArchiveWriterVersion();

} // namespace kon

#endif /* KON_MODEL_H */
