// Sincronização com o PostgreSQL central da empresa: cada linha criada ou mudada aqui (pendente)
// vai para o servidor na próxima rodada e cada linha mudada no servidor desde a última rodada
// vem para cá. As linhas se reconhecem pelo uuid; o id local nunca atravessa (as chaves
// estrangeiras são traduzidas pelo uuid da linha apontada); o conflito se decide pela row_version.
//
//   auto s = database::nova_sessao();
//   Json e = sistema::estado_sincronizacao(s);   // configurado, ativo, pendentes ...
//   Json r = sistema::sincronizar(s);            // enviados, recebidos, restam_pendentes, momento
//
// Quem chama: a ponte, numa thread de trabalho, com uma sessão própria. Nada aqui roda sozinho:
// a página dispara as rodadas (botão ou o seu temporizador de intervalo_minutos).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::sistema {

// Falha de conexão, credencial ou esquema no servidor; o texto é a mensagem traduzida.
class SincronizacaoError : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

inline constexpr int LOTE_SINCRONIZACAO = 500;      // linhas pendentes por tabela por rodada
inline constexpr int MARGEM_MARCA_SEGUNDOS = 30;    // o cursor fica este tanto antes do relógio
inline constexpr int TEMPO_CONEXAO_SEGUNDOS = 20;

// Tabelas sincronizadas, em ordem de dependência: as entidades do banco da empresa, menos as
// locais de cada máquina.
const std::vector<std::string>& tabelas_sincronizadas();
bool tabela_sincronizada(std::string_view nome);

// A linha de configuração da sincronização, ou vazio.
std::optional<database::Registro> configuracao_sincronizacao(database::Sessao& s);
// configurado, ativo, servidor, dispositivo, intervalo_minutos, ultima_sincronizacao,
// ultimo_erro, pendentes.
Json estado_sincronizacao(database::Sessao& s);
// Linhas pendentes nas tabelas sincronizadas.
int64_t pendentes_sincronizacao(database::Sessao& s);
// servidor, versao, registros_no_servidor, mensagem. Cria no servidor as tabelas que faltam.
Json testar_sincronizacao(database::Sessao& s);

// Fase ("envio" ou "recebimento"), a tabela que acabou de passar e quantas linhas a fase já
// contou; chamado na thread da rodada, depois de cada tabela e de cada lote recebido.
using AoProgredirSincronizacao =
    std::function<void(const std::string& fase, const std::string& tabela, int64_t linhas)>;
// Uma rodada: envia, lê o relógio do servidor, recebe. Falha de conexão: SincronizacaoError sem
// anotar; falha no meio: anotada em ultimo_erro e lançada. `lote`: linhas pendentes por tabela
// nesta rodada (a ponte usa sempre LOTE_SINCRONIZACAO; medidas de vazão pedem mais).
Json sincronizar(database::Sessao& s, const AoProgredirSincronizacao& progresso = {},
                 int lote = LOTE_SINCRONIZACAO);

// O valor com instantes em UTC (instante sem zona é tomado como UTC).
Valor em_utc(const Valor& v);
// Tradução da mensagem de falha do servidor para a frase ao usuário.
std::string traduzir_falha(std::string_view texto, std::string_view host, int porta,
                           std::string_view banco);

}  // namespace quelta::sistema
