// Impressão do cupom não fiscal, do comprovante de pedido e da página de teste na impressora
// térmica do caixa, pela biblioteca da impressora: a configuração do terminal
// (configuracoes_impressora), o arquivo de configuração da biblioteca e o envio do texto.
//
//   database::Sessao s = database::nova_sessao();
//   Json r = impressao_service::imprimir_venda(s, 57);   // {"ok": true, "numero": 57, ...}
//   if (!r["ok"]) avisar(r["erro"]);                     // aviso: a venda continua feita
//
// Imprimir nunca desfaz uma venda: papel acabado, impressora desligada ou porta errada acontecem
// todo dia no balcão, e a venda já foi cobrada quando o cupom sai. Por isso imprimir_venda e
// imprimir_pedido respondem o que aconteceu e nunca lançam ImpressaoError. Uma sessão por
// chamada; cada envio abre a sua própria sessão da biblioteca.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/comum/erros.hpp"
#include "core/comum/valor.hpp"
#include "core/database/registro.hpp"

namespace quelta::database {
class Sessao;
}

namespace quelta::impressao_service {

// Falha da impressora ou da configuração dela; o texto é mostrado ao usuário.
class ImpressaoError : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

inline constexpr int VIAS_MAXIMAS = 5;

// A configuração da impressora (a primeira linha), ou vazio.
std::optional<database::Registro> configuracao(database::Sessao& s);
// Rótulo do modelo de impressora pelo código ("?" quando desconhecido).
std::string rotulo_modelo(int64_t codigo);
// Nomes de porta que a biblioteca enxerga; vazio sem a DLL ou quando ela falha.
std::vector<std::string> portas_disponiveis();
// O arquivo de configuração da biblioteca: <dados>/impressao/acbrlib_posprinter.ini.
std::filesystem::path arquivo_configuracao();
// O texto do arquivo de configuração da biblioteca para a configuração dada.
std::string texto_configuracao(const database::Registro& config, const std::filesystem::path& pasta);

// Envia o texto à impressora: configuração gravada, Ativar, Imprimir, gaveta e Desativar sempre.
// Vias: as pedidas, senão as configuradas, senão 1. Responde porta e copias; ImpressaoError.
Json imprimir_texto(database::Sessao& s, const std::string& texto, std::optional<int64_t> copias = std::nullopt);

// Mapeamentos dos registros para os layouts.
Json dados_para_cupom(database::Sessao& s, const database::Registro& venda);
Json dados_para_pedido(database::Sessao& s, const database::Registro& pedido);
Json dados_da_empresa(database::Sessao& s);
Json config_para_dict(const std::optional<database::Registro>& config);

// ok, numero, porta, copias; ou ok false com erro (e o numero, quando achou). Nunca lançam
// ImpressaoError.
Json imprimir_venda(database::Sessao& s, int64_t venda_id, std::optional<int64_t> copias = std::nullopt);
Json imprimir_pedido(database::Sessao& s, int64_t pedido_id, std::optional<int64_t> copias = std::nullopt);
// Verdadeiro só com configuração, impressão ativa, imprimir ao finalizar e porta informada.
bool deve_imprimir_ao_finalizar(database::Sessao& s);
// Página de teste, uma via: ok, porta, copias; ou ok false com erro.
Json imprimir_teste(database::Sessao& s);

}  // namespace quelta::impressao_service
