/*
 * Runs the real crontab against a throwaway spool, by writing a small shell wrapper into a
 * temporary folder and putting that folder first in PATH. Listing and installing both go through
 * the wrapper, so they see the same spool as a program that finds crontab through PATH. The
 * destructor puts back the PATH value saved during construction.
 */
#include "tests/apoio/crontab_provisorio.hpp"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "tests/apoio/processo.hpp"

namespace apoio {

namespace fs = std::filesystem;

CrontabProvisorio::CrontabProvisorio() : pasta_("quelta_cron_") {
  const fs::path spool = pasta_.caminho() / "spool";
  const fs::path bin = pasta_.caminho() / "bin";
  fs::create_directories(spool);
  fs::create_directories(bin);
  embrulho_ = bin / "crontab";
  {
    std::ofstream f(embrulho_);
    // After sh -c, the first extra argument becomes $0 and the rest "$@": the spool path arrives
    // as $0 for the bind mount, and the caller's own arguments reach crontab unchanged.
    f << "#!/bin/sh\n"
         "# crontab de verdade, com o spool trocado só dentro deste espaço de montagem\n"
         "exec unshare -m sh -c 'mount --bind \"$0\" /var/spool/cron/crontabs && exec /usr/bin/crontab \"$@\"' "
      << aspas_shell(spool.string()) << " \"$@\"\n";
  }
  fs::permissions(embrulho_, fs::perms::owner_all);
  if (!fs::exists("/usr/bin/crontab") || !fs::is_directory("/var/spool/cron/crontabs"))
    throw std::runtime_error("crontab não instalado (pacote cron em scripts/dependencias)");
  const char* path = getenv("PATH");
  path_antigo_ = path ? path : "/usr/bin:/bin";
  setenv("PATH", (bin.string() + ":" + path_antigo_).c_str(), 1);
}

CrontabProvisorio::~CrontabProvisorio() { setenv("PATH", path_antigo_.c_str(), 1); }

std::string CrontabProvisorio::listar() const {
  int status = 0;
  std::string s = executar(aspas_shell(embrulho_.string()) + " -l 2>/dev/null", &status);
  return status == 0 ? s : "";
}

void CrontabProvisorio::instalar(const std::string& texto) const {
  const fs::path arq = pasta_.caminho() / "entrada.txt";
  // The unnamed stream closes at the end of this statement, so the text is on disk before crontab
  // reads the file.
  std::ofstream(arq) << texto;
  int status = 0;
  executar(aspas_shell(embrulho_.string()) + " " + aspas_shell(arq.string()), &status);
  if (status != 0) throw std::runtime_error("crontab provisório recusou a instalação");
}

}  // namespace apoio
