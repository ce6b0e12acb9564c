#include "job_plan.h"

#include "file_checks.h"
#include "host_system.h"
#include "numbers.h"
#include "writer_api.h"

namespace {

// The largest value a 32-bit offset or length can hold, 4294967295.
constexpr uint64_t kLargestDiskEnd = 0xFFFFFFFFull;
// The device job's steps, as its report numbers them.
constexpr int STEP_BOOT = 0;
constexpr int STEP_WRITER = 1;
constexpr int STEP_IMAGE1 = 2;

class Planner {
public:
    Planner(const JobRequest& request, const std::string& dllFolder, JobPlan& plan)
        : m_request(request), m_dllFolder(dllFolder), m_plan(plan)
    {
    }

    std::string Run()
    {
        m_plan = JobPlan{};
        m_plan.kind = m_request.kind;
        switch (m_request.kind) {
        case JobKind::Write: Write(); break;
        case JobKind::Upload: Upload(); break;
        case JobKind::Verify: Verify(); break;
        case JobKind::LoadUpload: LoadUpload(); break;
        case JobKind::Disk: Disk(); break;
        }
        return m_error;
    }

private:
    bool Failed() const { return !m_error.empty(); }
    // Keeps the first message, since later ones may only follow from it. An empty message changes
    // nothing, which lets Input and Output pass on a check's result as it is.
    void Fail(const std::string& message)
    {
        if (m_error.empty())
            m_error = message;
    }

    void Require(const std::string& value, const std::string& what)
    {
        if (value.empty())
            Fail(std::string(CommandName(m_request.kind)) + " needs " + what);
    }

    // An input file's size, or 0 after a failure.
    uint32_t Input(const std::string& option, const std::string& path)
    {
        uint64_t size = 0;
        // After an earlier failure the file is not looked at, and the callers go on with a size of
        // 0.
        if (Failed())
            return 0;
        const std::string problem = CheckInputFile(option, path, size);
        Fail(problem);
        return problem.empty() ? static_cast<uint32_t>(size) : 0;
    }

    void Output(const std::string& option, const std::string& path)
    {
        if (!Failed())
            Fail(CheckOutputFile(option, path));
    }

    // The boot loader or writer file as the DLL will open it.
    std::string Loading(const std::string& option, const std::string& name, const char* folder, int step)
    {
        Require(name, option + " FILE");
        const std::string path = HasSeparator(name) ? name : m_dllFolder + folder + kFolderSeparator + name;
        m_plan.files.push_back({FileNamePart(path), Input(option, path), path, step});
        return kWriterFindsPlainNames ? name : path;
    }

    // A system image's sectors: as given, or what its file holds; a count smaller than
    // the file would place the second image over the first one's tail.
    int Sectors(int index, uint32_t fileBytes)
    {
        const uint32_t needed = SectorsFor(fileBytes);
        const auto& given = m_request.sectors[index];
        // A larger count is kept and a smaller one refused: with 2048 sectors needed, 4096 stands
        // and 2000 fails.
        if (given && *given < needed && !Failed())
            Fail("--image" + std::to_string(index + 1) + "-sectors " + std::to_string(*given) + " is less than the " +
                 std::to_string(needed) + " sectors of " + m_request.image[index]);
        return static_cast<int>(given ? *given : needed);
    }

    void Device(int mode)
    {
        DeviceCall& call = m_plan.device;
        call.flags = m_request.storageType | (m_request.erase ? FLAG_ERASE : 0);
        // A given base sector of 0 differs from none: it still sets hasBase and MODE_HAS_BASE, and
        // the runner then calls Write instead of WriteSysDiskOnly.
        call.hasBase = m_request.baseSector.has_value();
        call.sysDiskBase = m_request.baseSector.value_or(0);
        call.mode = mode | (call.hasBase ? MODE_HAS_BASE : 0);
        call.diskOffset = m_request.diskOffset;
        call.ubpAddress = m_request.ubpAddress;
    }

    // The system images of write and verify: files read by the DLL.
    void SourceImages()
    {
        DeviceCall& call = m_plan.device;
        Require(m_request.image[0], "--image1 FILE");
        if (m_request.image[1].empty() && m_request.sectors[1])
            Fail("--image2-sectors needs --image2");
        for (int i = 0; i < 2 && !m_request.image[i].empty(); ++i) {
            const uint32_t bytes = Input("--image" + std::to_string(i + 1), m_request.image[i]);
            // The list holds the file's own size in bytes, while the call gets whole sectors.
            m_plan.files.push_back({FileNamePart(m_request.image[i]), bytes, m_request.image[i], STEP_IMAGE1 + i});
            (i == 0 ? call.sysImage1 : call.sysImage2) = m_request.image[i];
            (i == 0 ? call.sysImage1Sectors : call.sysImage2Sectors) = Sectors(i, bytes);
        }
    }

    void Write()
    {
        Device(MODE_WRITE);
        m_plan.device.ubpFile = Loading("--boot", m_request.boot, "UsbUbp", STEP_BOOT);
        m_plan.device.writerFile = Loading("--writer", m_request.writer, "ImageWriter", STEP_WRITER);
        SourceImages();
    }

    void Verify()
    {
        Device(MODE_VERIFY);
        SourceImages();
    }

    // An upload output must not be its own length reference or the other output: the
    // DLL replaces the output file, and the original would be lost.
    void CheckOutputs()
    {
        for (int i = 0; i < 2 && !Failed(); ++i) {
            if (m_request.out[i].empty())
                continue;
            const std::string option = "--image" + std::to_string(i + 1) + "-out";
            Output(option, m_request.out[i]);
            // An output is compared with both inputs and with the other output, so two images
            // cannot be read into the same file.
            for (const std::string& other : {m_request.image[0], m_request.image[1], m_request.out[1 - i]}) {
                if (!other.empty() && !Failed() && SamePath(other, m_request.out[i]))
                    Fail(option + " " + m_request.out[i] + " would overwrite a file of this job");
            }
        }
    }

    void Upload()
    {
        Device(MODE_UPLOAD);
        Require(m_request.out[0], "--image1-out FILE");
        Require(m_request.image[0], "--image1 FILE (it reads back as many bytes as that file holds)");
        if (m_request.out[1].empty() != m_request.image[1].empty())
            Fail("upload of a second image needs both --image2 (its length) and --image2-out");
        CheckOutputs();
        SourceImages();
        DeviceCall& call = m_plan.device;
        // In this mode the outputs travel in the boot loader and writer arguments, while the
        // system image arguments keep the files that give the lengths.
        call.ubpFile = m_request.out[0];
        call.writerFile = m_request.out[1];
        // SourceImages listed the length references. The entries keep their size and step but take
        // the outputs' names, as those files receive the data.
        for (size_t i = 0; i < m_plan.files.size(); ++i) {
            m_plan.files[i].label = FileNamePart(m_request.out[i]);
            m_plan.files[i].path = m_request.out[i];
        }
    }

    void LoadUpload()
    {
        Device(MODE_LOAD_UPLOAD);
        DeviceCall& call = m_plan.device;
        call.ubpFile = Loading("--boot", m_request.boot, "UsbUbp", STEP_BOOT);
        call.writerFile = Loading("--writer", m_request.writer, "ImageWriter", STEP_WRITER);
        Require(m_request.out[0], "--image1-out FILE");
        CheckOutputs();
        for (int i = 0; i < 2 && !m_request.out[i].empty() && !Failed(); ++i) {
            const std::string n = std::to_string(i + 1);
            if (!m_request.sectors[i] && m_request.image[i].empty())
                Fail("load-upload needs the length of image " + n + ": --image" + n + "-sectors N or --image" + n +
                     " FILE");
            const uint32_t reference = m_request.image[i].empty() ? 0 : Input("--image" + n, m_request.image[i]);
            const int sectors = Sectors(i, reference);
            (i == 0 ? call.sysImage1 : call.sysImage2) = m_request.out[i];
            (i == 0 ? call.sysImage1Sectors : call.sysImage2Sectors) = sectors;
            m_plan.files.push_back(
                {FileNamePart(m_request.out[i]), static_cast<uint32_t>(sectors) * 512u, m_request.out[i], STEP_IMAGE1 + i});
        }
    }

    void Disk()
    {
        DiskCall& call = m_plan.disk;
        Require(m_request.diskName, "--disk NAME");
        Require(m_request.image[0], "--image1 FILE");
        if (m_request.image[1].empty() && m_request.image2Length)
            Fail("--image2-length needs --image2");
        uint32_t sizes[3] = {};
        // An empty name does not end the loop, so image 3 can be used without image 2 and keeps
        // step 2.
        for (int i = 0; i < 3; ++i) {
            if (!m_request.image[i].empty()) {
                sizes[i] = Input("--image" + std::to_string(i + 1), m_request.image[i]);
                m_plan.files.push_back({FileNamePart(m_request.image[i]), sizes[i], m_request.image[i], i});
            }
        }
        call.diskName = m_request.diskName;
        call.image1 = m_request.image[0];
        call.image2 = m_request.image[1];
        call.image3 = m_request.image[2];
        // Without the options, image 2 starts right after image 1's sectors and reserves the
        // sectors its own file needs.
        const uint64_t offset = m_request.image2Offset ? *m_request.image2Offset : uint64_t{SectorsFor(sizes[0])} * 512;
        const uint64_t length = m_request.image2Length ? *m_request.image2Length : uint64_t{SectorsFor(sizes[1])} * 512;
        if (offset > kLargestDiskEnd || length > kLargestDiskEnd)
            Fail("the images would end beyond 4 GiB on the disk, more than the DLL can address");
        call.image2Offset = static_cast<uint32_t>(offset);
        call.image2Length = static_cast<uint32_t>(length);
        if (!Failed())
            CheckDiskLayout(sizes);
    }

    // The disk is addressed in sectors: an offset inside a sector would start the
    // image below it, on top of what lies there; and no image may reach into the next.
    void CheckDiskLayout(const uint32_t sizes[3])
    {
        const DiskCall& call = m_plan.disk;
        // Image 3 is counted from the end of the space reserved for image 2. The sum is 64 bits
        // wide because 32-bit values could wrap: offset 1048576, length 2097152 and an image 3 of
        // 512 bytes give 3146240.
        const uint64_t end = uint64_t{call.image2Offset} + call.image2Length + sizes[2];
        // An offset equal to image 1's size passes, since 1048576 bytes fill only offsets 0 to
        // 1048575.
        if (call.image2Offset % 512 != 0)
            Fail("--image2-offset " + std::to_string(call.image2Offset) + " is not a multiple of 512");
        else if (call.image2Offset < sizes[0])
            Fail("--image2-offset " + std::to_string(call.image2Offset) + " lies inside image 1 (" +
                 std::to_string(sizes[0]) + " bytes)");
        else if (!call.image2.empty() && call.image2Length < sizes[1])
            Fail("--image2-length " + std::to_string(call.image2Length) + " is less than image 2's " +
                 std::to_string(sizes[1]) + " bytes");
        else if (end > kLargestDiskEnd)
            Fail("the images would end beyond 4 GiB on the disk, more than the DLL can address");
    }

    const JobRequest& m_request;
    const std::string& m_dllFolder;
    JobPlan& m_plan;
    std::string m_error;
};

}  // namespace

uint64_t JobPlan::TotalBytes() const
{
    uint64_t total = 0;
    for (const PlannedFile& f : files)
        total += f.bytes;
    return total;
}

std::string PlanJob(const JobRequest& request, const std::string& dllFolder, JobPlan& plan)
{
    return Planner(request, dllFolder, plan).Run();
}

std::string CheckJobOrder(const std::vector<JobRequest>& jobs)
{
    // Stays set for the rest of the run, and disk jobs leave it alone: write, disk, verify passes,
    // while verify, write is refused. Only the order is checked, not whether the opening job will
    // succeed.
    bool opened = false;
    for (const JobRequest& job : jobs) {
        if (job.kind == JobKind::Write || job.kind == JobKind::LoadUpload)
            opened = true;
        if ((job.kind == JobKind::Upload || job.kind == JobKind::Verify) && !opened)
            return std::string(CommandName(job.kind)) +
                   " uses the device that a write or load-upload earlier in the same run opened: put one before it";
    }
    return "";
}
