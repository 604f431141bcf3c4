// Operações de arquivo de banco que precisam sobreviver a uma queda: fsync de arquivo e de
// pasta, mover um banco junto com os seus anexos (-wal, -shm, -journal), o primeiro nome livre
// para uma cópia e a trava de uma pasta entre processos.
//
//   arquivos::TravaPasta trava(pasta, 30000, "Outra partida está usando a pasta.");
//   arquivos::mover_com_anexos(banco, arquivos::nome_livre(arquivos::com_sufixo(banco, ".bak")));
//
// Funções livres, de qualquer thread; a trava vale para outros processos e outras aberturas.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quelta::database::arquivos {

// Os anexos que o SQLite cria ao lado de um banco.
inline constexpr const char* ANEXOS[] = {"-wal", "-shm", "-journal"};

std::filesystem::path com_sufixo(const std::filesystem::path& p, std::string_view sufixo);
// FalhaExternaError "{o_que} {p}: {texto do errno}".
[[noreturn]] void falha_arquivo(const std::string& o_que, const std::filesystem::path& p);

// fsync do arquivo, ou da pasta (para que um rename feito nela fique no disco).
void sincronizar(const std::filesystem::path& arquivo);
void sincronizar_pasta(const std::filesystem::path& pasta);

// O banco ou algum dos seus anexos existe.
bool existe_com_anexos(const std::filesystem::path& banco);
void remover_com_anexos(const std::filesystem::path& banco);
// `base` se nem ele nem os anexos existem; senão base.2, base.3 ... o primeiro livre.
std::filesystem::path nome_livre(const std::filesystem::path& base);
// rename, tentado até TENTATIVAS_ESQUEMA vezes (esperando 0,5 × tentativa s) enquanto o sistema
// recusa por permissão ou uso; outro erro, ou a última recusa, lança filesystem_error.
void renomear_com_tentativas(const std::filesystem::path& de, const std::filesystem::path& para);
// Renomeia o banco com os anexos que existirem: os anexos antes, o principal por último.
void mover_com_anexos(const std::filesystem::path& de, const std::filesystem::path& para);

// flock exclusivo na pasta enquanto o objeto existe (solto também se o processo morre). Espera
// até `espera_ms`; depois lança FalhaExternaError com `mensagem`.
class TravaPasta {
 public:
  TravaPasta(const std::filesystem::path& pasta, int espera_ms, const std::string& mensagem);
  ~TravaPasta();
  TravaPasta(const TravaPasta&) = delete;
  TravaPasta& operator=(const TravaPasta&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace quelta::database::arquivos
