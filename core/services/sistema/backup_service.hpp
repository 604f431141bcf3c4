// Backup e restauração do banco em uso (o da empresa ativa, ou o banco padrão legado): cópia
// pela interface de backup online do SQLite, que é consistente com o banco em uso pelo ponto de
// venda e leva o que ainda está no log WAL; histórico das tentativas; retenção na pasta de
// destino; restauração com cópia de segurança do banco em uso antes.
//
//   auto s = database::nova_sessao();
//   Json r = sistema::executar_backup(s, "/mnt/pendrive");   // caminho, tamanho_bytes, mensagem
//   Json h = sistema::listar_backups(s);
//   Json x = sistema::restaurar_backup(r["caminho"], banco_em_uso(s));  // reiniciar: true
//
// As funções podem ser chamadas de qualquer thread, cada uma com a sua sessão. O aviso de
// progresso é chamado na thread que copia.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/services/sistema/sistema_erros.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::sistema {

inline constexpr int RETENCAO_PADRAO = 30;
inline constexpr int LIMITE_HISTORICO_BACKUP = 100;

// Páginas copiadas e total de páginas do banco, a cada passo da cópia.
using AoProgredir = std::function<void(int64_t copiadas, int64_t total)>;

// Falha do SQLite ou do sistema de arquivos numa cópia; o texto é o motivo.
class FalhaCopiaBanco : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

// O arquivo do banco da sessão.
std::filesystem::path banco_em_uso(database::Sessao& s);
// Hora local da máquina como YYYYMMDD_HHMMSS.
std::string carimbo_local();
// O nome exato dos nossos backups: quelta_YYYYMMDD_HHMMSS.db.
bool nome_de_backup(std::string_view nome);

// Copia o banco `origem` (em uso ou não) para `destino` pela interface de backup online, com
// uma leitura só do começo ao fim (a cópia é o banco num instante, mesmo com outro processo
// gravando). A cópia vai para um nome provisório na pasta do destino e só é renomeada quando
// completa; o arquivo fica legível só pelo dono. Falha: FalhaCopiaBanco, e nada fica para trás.
void copiar_banco(const std::filesystem::path& origem, const std::filesystem::path& destino,
                  const AoProgredir& progresso = nullptr);

// Mantém na pasta os `manter` backups mais novos (pela data de modificação) entre os arquivos
// com o nome dos nossos backups; os `protegidos` (o que acabou de ser gravado, o banco em uso)
// nunca saem e contam entre os mantidos. Fica pelo menos um. Devolve os apagados; um arquivo
// que não pode ser apagado fica, sem aviso.
std::vector<std::filesystem::path> aplicar_retencao(const std::filesystem::path& pasta, int manter,
                                                    const std::vector<std::filesystem::path>& protegidos);

// Backup do banco da sessão para `diretorio` (vazio: "backups" na pasta de dados), registrado no
// histórico também quando falha, seguido da retenção. Devolve caminho, tamanho_bytes e
// mensagem; recusa com SistemaInvalidoError.
Json executar_backup(database::Sessao& s, const std::string& diretorio = "",
                     const AoProgredir& progresso = nullptr);
// Os 100 registros de backup mais recentes: data_hora, caminho_arquivo, tamanho_mb, sucesso,
// mensagem, existe.
Json listar_backups(database::Sessao& s);
// Restaura o backup `caminho` sobre o banco `alvo` (o banco em uso), depois de conferir que é um
// banco SQLite íntegro com as tabelas da empresa e de copiar o alvo para
// quelta_pre_restauracao_{carimbo}.db na pasta dele. A cópia e a restauração passam pela
// interface de backup online: as conexões abertas no alvo enxergam o conteúdo restaurado.
// Devolve restaurado_de, copia_seguranca, tabelas e reiniciar; recusa com SistemaInvalidoError
// e o alvo sem mudança.
Json restaurar_backup(const std::string& caminho, const std::filesystem::path& alvo);

}  // namespace quelta::sistema
