// Partida do programa: prepara os bancos, monta a ponte, abre a janela com a página e roda o
// laço da interface até a janela ser destruída (o que só acontece depois que a página confirma
// o fechamento chamando `fechar`). Uma falha antes de a janela existir sai do processo com
// status diferente de zero, sem mensagem própria.
#include <string>
#include <vector>

#include "api/vevazo_api.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "core/comum/erros.hpp"
#include "core/database/database.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/documentos/documento_service.hpp"
#include "core/services/fiscal/fiscal_tabelas_service.hpp"
#include "core/services/servicos/tipo_os_service.hpp"
#include "janela/janela.hpp"

namespace {

// Os catálogos de cadastros, documentos e configurações são dados: uma entrada que aponte para
// coluna, opção, status ou referência que não existe quebraria a tela só quando aberta. Conferir
// na partida faz o erro aparecer antes da janela, como qualquer falha de preparação.
void verificar_catalogos() {
  std::vector<std::string> problemas = quelta::cadastro::verificar_catalogo(
      quelta::cadastro::cadastros(), quelta::cadastro::filhos());
  for (std::string& p : quelta::sistema::verificar_configuracoes()) problemas.push_back(std::move(p));
  for (std::string& p : quelta::documento_service::verificar_documentos(quelta::documento_service::documentos()))
    problemas.push_back(std::move(p));
  if (problemas.empty()) return;
  std::string texto = "Catálogo inconsistente:";
  for (const std::string& p : problemas) texto += "\n  " + p;
  throw quelta::ErroInterno(texto);
}

}  // namespace

int main() {
  verificar_catalogos();

  // 1. Bancos: instalação (com a migração da instalação antiga) e a empresa ativa.
  quelta::fiscal::registrar_semeador_cfops();  // antes do primeiro banco de empresa aberto
  quelta::tipo_os_service::registrar_semeador_tipos_os();
  quelta::database::inicializar_instalacao();
  // Empresas postas no índice por fora (ponto de venda, instalador) recebem os vínculos de acesso.
  quelta::usuario_service::conciliar_empresas();

  // 2. A ponte, ainda sem operador nem janela.
  quelta::api::VevazoApi api;

  // 3-4. A janela, tendo a ponte como objeto das chamadas da página.
  auto janela = quelta::janela::criar_janela(
      {}, [&api](const std::string& operacao, const std::string& argumentos) {
        return api.chamar_texto(operacao, argumentos);
      });
  api.definir_janela(janela.get());

  // 5. Fechar só depois de a página confirmar; até lá cada pedido pergunta à página.
  janela->ao_pedir_fechamento(quelta::janela::tratador_fechamento(
      *janela, [&api] { return api.fechamento_confirmado(); }));

  // 6. O laço volta quando a janela foi destruída.
  janela->executar();
  api.definir_janela(nullptr);
  return 0;
}
